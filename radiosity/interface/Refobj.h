#pragma once
// The counted base of the library's shared objects and the counted reference that holds
// them. Objects made on either side of the library boundary may be released last on the
// other: both sides use this one definition and the same allocator.
//
// Not thread-safe: everything of the library runs on the thread that calls its entry.
namespace LumasolvSG {

class Refobj {
public:
    Refobj() = default;
    Refobj(const Refobj&) : m_refcount(0) {}
    Refobj& operator=(const Refobj&) { return *this; }
    virtual ~Refobj();

    void ref() { ++m_refcount; }
    // Gives a count back; deletes the object when none is left.
    void unref()
    {
        if (--m_refcount <= 0)
            delete this;
    }
    int referenceCount() const { return m_refcount; }

private:
    int m_refcount = 0;
};

// A counted reference: takes a count when set, gives it back when reset or destroyed.
template <class T> class ref_ptr {
public:
    ref_ptr() = default;
    ref_ptr(T* object) : m_ptr(object)
    {
        if (m_ptr)
            m_ptr->ref();
    }
    ref_ptr(const ref_ptr& other) : ref_ptr(other.m_ptr) {}
    template <class U> ref_ptr(const ref_ptr<U>& other) : ref_ptr(other.get()) {}
    ~ref_ptr()
    {
        if (m_ptr)
            m_ptr->unref();
    }
    ref_ptr& operator=(const ref_ptr& other) { return *this = other.m_ptr; }
    ref_ptr& operator=(T* object)
    {
        if (object == m_ptr)
            return *this;
        T* old = m_ptr;
        m_ptr = object;
        if (m_ptr)
            m_ptr->ref();
        if (old)
            old->unref();
        return *this;
    }
    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    bool valid() const { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

} // namespace LumasolvSG
