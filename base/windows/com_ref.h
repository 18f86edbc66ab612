// The one owner of a COM interface pointer. Windows-only.
#pragma once

namespace zelvo::win {

// Released on every way out.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(ComRef const&) = delete;
    ComRef& operator=(ComRef const&) = delete;
    ~ComRef() {
        if (p_)
            p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    // For the functions that hand out a new reference.
    T** out() { return &p_; }
    void** out_void() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

}  // namespace zelvo::win
