// COM on a thread, and the one owner of a COM interface pointer. Windows-only.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace zelvo::win {

// COM on this thread for as long as the object lives, in the given mode
// (COINIT_...). A thread that has COM in another mode keeps it.
class ComApartment {
public:
    explicit ComApartment(DWORD mode) : result_(CoInitializeEx(nullptr, mode)) {}
    ComApartment(ComApartment const&) = delete;
    ComApartment& operator=(ComApartment const&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    // COM can be used here, in this mode or the thread's own.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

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
