#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

// The orders of the sheet's two sorts, computed fast on any input (sorted, reversed, all equal, random)
// while rows of equal keys end exactly where the sheet's step-by-step procedures put them: the column sort
// is a quicksort with the last key as pivot, the key order an insertion sort through a halving search. Done
// literally, both take quadratic time on sorted or equal keys.
//
// Keys come as ranks: equal keys have equal ranks, a smaller key a smaller rank.
namespace SheetSortOrder {

// Ranks of keys under a three-way comparison (negative, 0, positive).
template <typename Key, typename Compare>
std::vector<qint32> Ranks(const std::vector<Key>& keys, Compare compare)
{
    std::vector<qint32> byKey(keys.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(), [&](qint32 a, qint32 b) { return compare(keys[a], keys[b]) < 0; });
    std::vector<qint32> ranks(keys.size());
    qint32 rank = 0;
    for (size_t k = 0; k < byKey.size(); ++k) {
        if (k > 0 && compare(keys[byKey[k - 1]], keys[byKey[k]]) != 0)
            ++rank;
        ranks[byKey[k]] = rank;
    }
    return ranks;
}

// The column sort of keys in list order, ascending for a positive direction, descending for a negative one
// (0 leaves the order as it is). Returns the list positions (from 0) in their sorted order.
std::vector<qint32> ColumnOrder(const std::vector<qint32>& ranks, int direction);

// The key order: every key in turn inserted among the keys before it at the place FindPosition gives.
// Returns the list positions (from 0) in their new order.
std::vector<qint32> KeyOrder(const std::vector<qint32>& ranks);

// The halving search for the place of a key among n keys in ascending order (1-based). compareAt(d) compares
// the key with key d (negative, 0, positive). Answers the position before which the key belongs: the first
// key above it, or the first key equal to it that a probe meets; -1 after key n.
template <typename CompareAt>
qint32 FindPosition(qint32 n, CompareAt compareAt)
{
    if (n == 0 || compareAt(n) > 0)
        return -1;
    double step = n / 4.0;
    double b = n / 2.0;
    qint32 d = 0;
    do {
        d = std::clamp(static_cast<qint32>(std::floor(b)) + 1, 1, n);
        const int order = compareAt(d);
        if (order == 0)
            return d;
        if (step < 0.5)
            return order < 0 ? d : d + 1;
        if (order < 0)
            b -= std::max(1.0, step);
        else
            b += std::max(1.0, step);
        step /= 2;
    } while (step > 0.2);
    return d;
}

} // namespace SheetSortOrder
