#pragma once
// A small family of dictionaries: the abstract interface, a sorted singly linked chain
// and a hash table of such chains. The LZW coder keeps its string table in a
// hashChains<long, int>.
//
// Not thread-safe: an instance belongs to the one thread that uses it (the coder keeps
// its dictionary on its own stack). Each container owns its nodes; find() hands out a
// pointer into the container that stays valid until that key is erased or the
// container is destroyed.
#include <cassert>
#include <cstddef>
#include <memory>
#include <utility>

namespace Utils {

template <class K, class E> class dictionary {
public:
    virtual ~dictionary() = default;
    virtual bool empty() const = 0;
    virtual int size() const = 0;
    // The stored pair of `key`, or null.
    virtual std::pair<const K, E>* find(const K& key) const = 0;
    virtual void erase(const K& key) = 0;
    // Adds the pair; an existing key gets the new value.
    virtual void insert(const std::pair<const K, E>& thePair) = 0;
};

// Nodes in ascending key order, so a search stops at the first key that is not smaller.
template <class K, class E> class sortedChain : public dictionary<K, E> {
public:
    sortedChain() = default;
    sortedChain(const sortedChain&) = delete;
    sortedChain& operator=(const sortedChain&) = delete;
    ~sortedChain() override
    {
        while (m_firstNode) {
            Node* next = m_firstNode->next;
            delete m_firstNode;
            m_firstNode = next;
        }
    }

    bool empty() const override { return m_size == 0; }
    int size() const override { return m_size; }

    std::pair<const K, E>* find(const K& key) const override
    {
        Node* node = m_firstNode;
        while (node && node->element.first < key)
            node = node->next;
        if (node && node->element.first == key)
            return &node->element;
        return nullptr;
    }

    void insert(const std::pair<const K, E>& thePair) override
    {
        Node* before = nullptr;
        Node* node = m_firstNode;
        while (node && node->element.first < thePair.first) {
            before = node;
            node = node->next;
        }
        if (node && node->element.first == thePair.first) {
            node->element.second = thePair.second;
            return;
        }
        Node* added = new Node{thePair, node};
        if (before)
            before->next = added;
        else
            m_firstNode = added;
        ++m_size;
    }

    void erase(const K& key) override
    {
        Node* before = nullptr;
        Node* node = m_firstNode;
        while (node && node->element.first < key) {
            before = node;
            node = node->next;
        }
        if (!node || !(node->element.first == key))
            return;
        if (before)
            before->next = node->next;
        else
            m_firstNode = node->next;
        delete node;
        --m_size;
    }

private:
    struct Node {
        std::pair<const K, E> element;
        Node* next;
    };

    Node* m_firstNode = nullptr;
    int m_size = 0;
};

// `divisor` chains; a key lives in chain hash(key) mod divisor, where hash is the
// identity on the (integral) key.
template <class K, class E> class hashChains : public dictionary<K, E> {
public:
    explicit hashChains(int divisor)
        : m_divisor(divisor), m_table(std::make_unique<sortedChain<K, E>[]>(divisor))
    {
        assert(divisor > 0);
    }
    hashChains(const hashChains&) = delete;
    hashChains& operator=(const hashChains&) = delete;

    bool empty() const override { return m_size == 0; }
    int size() const override { return m_size; }

    std::pair<const K, E>* find(const K& key) const override
    {
        return m_table[Bucket(key)].find(key);
    }

    void insert(const std::pair<const K, E>& thePair) override
    {
        sortedChain<K, E>& chain = m_table[Bucket(thePair.first)];
        const int before = chain.size();
        chain.insert(thePair);
        if (chain.size() > before)
            ++m_size;
    }

    void erase(const K& key) override
    {
        sortedChain<K, E>& chain = m_table[Bucket(key)];
        const int before = chain.size();
        chain.erase(key);
        if (chain.size() < before)
            --m_size;
    }

private:
    static std::size_t Hash(const K& key) { return static_cast<std::size_t>(key); }
    std::size_t Bucket(const K& key) const
    {
        return Hash(key) % static_cast<std::size_t>(m_divisor);
    }

    int m_divisor;
    std::unique_ptr<sortedChain<K, E>[]> m_table;
    int m_size = 0;
};

} // namespace Utils
