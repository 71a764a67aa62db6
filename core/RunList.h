#pragma once

#include <QtGlobal>

#include <deque>
#include <utility>

// A list a run fills with one entry per file and reads at its end. It grows by blocks: an append never
// copies what the list holds into a new block twice its size, which would hold both copies for a moment
// and leave up to half of the new one unused; clear gives all of its memory back.
template <typename T>
class RunList
{
public:
    using const_iterator = typename std::deque<T>::const_iterator;

    void append(const T& value) { m_items.push_back(value); }
    void append(T&& value) { m_items.push_back(std::move(value)); }
    bool isEmpty() const { return m_items.empty(); }
    qsizetype size() const { return qsizetype(m_items.size()); }
    void clear() { std::deque<T>().swap(m_items); }

    const_iterator begin() const { return m_items.cbegin(); }
    const_iterator end() const { return m_items.cend(); }
    const_iterator cbegin() const { return m_items.cbegin(); }
    const_iterator cend() const { return m_items.cend(); }

private:
    std::deque<T> m_items;
};
