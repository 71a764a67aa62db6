#include "controls/sheet/SheetSortOrder.h"

#include <bit>
#include <climits>

namespace SheetSortOrder {

namespace {

// The quicksort's partition takes the last key as pivot, moves i right past keys not above it and j left
// past keys not below it, and exchanges the two keys where they stop. Each step is run literally while the
// recursion stays as shallow as a balanced sort's; deeper (sorted, reversed or equal keys), a tree of the
// keys' maxima and minima finds where i and j stop without walking past the keys in between: the same
// exchanges in the same order, O(log n) each. The exchanges of all partitions together are at most
// n log n (a partition exchanges no more keys than its smaller part holds).
class ColumnQuickSort
{
public:
    ColumnQuickSort(const std::vector<qint32>& ranks, int direction)
        : m_keys(ranks.size())
        , m_order(ranks.size())
        , m_depthLimit(2 * int(std::bit_width(ranks.size())) + 8)
        , m_leaves(std::bit_ceil(std::max<size_t>(ranks.size(), 1)))
    {
        const qint32 sign = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
        for (size_t i = 0; i < ranks.size(); ++i) {
            m_keys[i] = sign * ranks[i];
            m_order[i] = qint32(i);
        }
    }

    std::vector<qint32> sorted()
    {
        sort(0, qint64(m_keys.size()) - 1, 0, false);
        return std::move(m_order);
    }

private:
    // Below this many keys the literal steps cost little however unbalanced they are.
    static constexpr qint64 SmallRange = 64;

    void sort(qint64 lo, qint64 hi, int depth, bool tree)
    {
        // Into the smaller part, looping on the larger: the stack stays O(log n) deep.
        while (lo < hi) {
            if (!tree && depth > m_depthLimit && hi - lo >= SmallRange) {
                build(lo, hi);
                tree = true;
            }
            const qint64 m = tree ? partitionByTree(lo, hi) : partition(lo, hi);
            ++depth;
            if (m - lo < hi - m) {
                sort(lo, m - 1, depth, tree);
                lo = m + 1;
            } else {
                sort(m + 1, hi, depth, tree);
                hi = m - 1;
            }
        }
    }

    qint64 partition(qint64 lo, qint64 hi)
    {
        const qint32 pivot = m_keys[hi];
        qint64 i = lo;
        qint64 j = hi - 1;
        for (;;) {
            while (m_keys[i] <= pivot && i < hi)
                ++i;
            while (m_keys[j] >= pivot && j > lo)
                --j;
            if (i >= j)
                break;
            exchange(i, j, false);
        }
        exchange(i, hi, false);
        return i;
    }

    qint64 partitionByTree(qint64 lo, qint64 hi)
    {
        const qint32 pivot = m_keys[hi];
        qint64 i = lo;
        qint64 j = hi - 1;
        for (;;) {
            const qint64 above = firstAbove(i, hi - 1, pivot);
            i = above < 0 ? hi : above;
            const qint64 below = lastBelow(lo + 1, j, pivot);
            j = below < 0 ? lo : below;
            if (i >= j)
                break;
            exchange(i, j, true);
        }
        exchange(i, hi, true);
        return i;
    }

    void exchange(qint64 a, qint64 b, bool tree)
    {
        if (a == b)
            return;
        std::swap(m_keys[a], m_keys[b]);
        std::swap(m_order[a], m_order[b]);
        if (tree) {
            update(a);
            update(b);
        }
    }

    // The tree: node 1 covers every place, node k's children are 2k and 2k + 1, place p is leaf m_leaves + p.
    // Only the places of the parts sorted by tree are current; a search stays inside its part, and a node's
    // values are those of its leaves, so places outside never decide a search.
    void build(qint64 lo, qint64 hi)
    {
        if (m_max.empty()) {
            m_max.assign(2 * m_leaves, INT_MIN);
            m_min.assign(2 * m_leaves, INT_MAX);
        }
        for (qint64 p = lo; p <= hi; ++p)
            m_max[m_leaves + p] = m_min[m_leaves + p] = m_keys[p];
        for (size_t l = (m_leaves + lo) / 2, h = (m_leaves + hi) / 2; l >= 1; l /= 2, h /= 2) {
            for (size_t k = l; k <= h; ++k)
                join(k);
        }
    }

    void update(qint64 p)
    {
        size_t k = m_leaves + p;
        m_max[k] = m_min[k] = m_keys[p];
        for (k /= 2; k >= 1; k /= 2)
            join(k);
    }

    void join(size_t k)
    {
        m_max[k] = std::max(m_max[2 * k], m_max[2 * k + 1]);
        m_min[k] = std::min(m_min[2 * k], m_min[2 * k + 1]);
    }

    // The first place in a..b whose key is above the pivot; -1 when none.
    qint64 firstAbove(qint64 a, qint64 b, qint32 pivot) const
    {
        return a > b ? -1 : firstAbove(1, 0, qint64(m_leaves) - 1, a, b, pivot);
    }
    qint64 firstAbove(size_t k, qint64 from, qint64 to, qint64 a, qint64 b, qint32 pivot) const
    {
        if (to < a || from > b || m_max[k] <= pivot)
            return -1;
        if (from == to)
            return from;
        const qint64 mid = (from + to) / 2;
        const qint64 left = firstAbove(2 * k, from, mid, a, b, pivot);
        return left >= 0 ? left : firstAbove(2 * k + 1, mid + 1, to, a, b, pivot);
    }

    // The last place in a..b whose key is below the pivot; -1 when none.
    qint64 lastBelow(qint64 a, qint64 b, qint32 pivot) const
    {
        return a > b ? -1 : lastBelow(1, 0, qint64(m_leaves) - 1, a, b, pivot);
    }
    qint64 lastBelow(size_t k, qint64 from, qint64 to, qint64 a, qint64 b, qint32 pivot) const
    {
        if (to < a || from > b || m_min[k] >= pivot)
            return -1;
        if (from == to)
            return from;
        const qint64 mid = (from + to) / 2;
        const qint64 right = lastBelow(2 * k + 1, mid + 1, to, a, b, pivot);
        return right >= 0 ? right : lastBelow(2 * k, from, mid, a, b, pivot);
    }

    std::vector<qint32> m_keys;
    std::vector<qint32> m_order;
    int m_depthLimit;
    size_t m_leaves;
    std::vector<qint32> m_max;
    std::vector<qint32> m_min;
};

// Counts per place (a Fenwick tree): add at a place, and find the place of the k-th counted item.
class PlaceCounts
{
public:
    explicit PlaceCounts(size_t places, bool full = false)
        : m_tree(places + 1, 0)
    {
        // Every place counted once: node i covers the last (i & -i) places up to i.
        if (full) {
            for (size_t i = 1; i <= places; ++i)
                m_tree[i] = qint32(i & (~i + 1));
        }
    }

    void add(size_t place, qint32 amount)
    {
        for (size_t i = place + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += amount;
    }

    // The number counted at the places before this one.
    qint32 before(size_t place) const
    {
        qint32 sum = 0;
        for (size_t i = place; i > 0; i -= i & (~i + 1))
            sum += m_tree[i];
        return sum;
    }

    // k from 1 to the number counted.
    size_t kth(qint32 k) const
    {
        const size_t places = m_tree.size() - 1;
        size_t at = 0;
        for (size_t step = std::bit_floor(places); step > 0; step /= 2) {
            if (at + step <= places && m_tree[at + step] < k) {
                at += step;
                k -= m_tree[at];
            }
        }
        return at;
    }

private:
    std::vector<qint32> m_tree;
};

} // namespace

std::vector<qint32> ColumnOrder(const std::vector<qint32>& ranks, int direction)
{
    return ColumnQuickSort(ranks, direction).sorted();
}

// The keys before key i are in ascending order when it is inserted, so the search's answer follows from how
// many of them are below and how many equal to it: key d of them is above it exactly when d is past both.
// Where each key ends follows from the places it was inserted at, taken from the last key back: a key takes
// the free place its insertion index names.
std::vector<qint32> KeyOrder(const std::vector<qint32>& ranks)
{
    const qint32 n = qint32(ranks.size());
    const qint32 rankCount = n > 0 ? *std::max_element(ranks.begin(), ranks.end()) + 1 : 0;
    PlaceCounts placed{size_t(rankCount)};
    std::vector<qint32> equal(size_t(rankCount), 0);
    std::vector<qint32> insertedAt(size_t(n), 0);
    for (qint32 i = 0; i < n; ++i) {
        const qint32 key = ranks[i];
        const qint32 below = placed.before(size_t(key));
        const qint32 notAbove = below + equal[key];
        const qint32 p =
            FindPosition(i, [below, notAbove](qint32 d) { return d <= below ? 1 : (d > notAbove ? -1 : 0); });
        insertedAt[i] = p == -1 ? i : p - 1;
        placed.add(size_t(key), 1);
        ++equal[key];
    }
    PlaceCounts free(size_t(n), true);
    std::vector<qint32> order(size_t(n), 0);
    for (qint32 i = n - 1; i >= 0; --i) {
        const size_t place = free.kth(insertedAt[i] + 1);
        order[place] = i;
        free.add(place, -1);
    }
    return order;
}

} // namespace SheetSortOrder
