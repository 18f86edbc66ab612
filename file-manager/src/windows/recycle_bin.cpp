/*
 * Sends a list of paths to the recycle bin through a single COM file operation. Each path becomes
 * a shell item queued on that operation, which then runs once for the whole list. The first step
 * that fails ends the call with a trash error naming it.
 */
#include "file-manager/src/windows/recycle_bin.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <utility>

#include "base/text.h"
#include "base/windows/com_ref.h"
#include "base/windows/hresult.h"
#include "base/windows/utf16.h"
#include "file-manager/src/trash.h"

namespace zelvo::file_manager {
namespace {

std::unexpected<Error> shell_failure(std::string_view what, HRESULT hr) {
    return trash_failure(std::string(what) + ": " + win::hresult_text(hr));
}

}  // namespace

Result<void> recycle(std::span<std::string const> paths) {
    // A thread that has COM in another mode keeps it; the shell then
    // answers for itself.
    win::ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Declared after the apartment so that it is released first; COM objects must not outlive
    // their apartment.
    win::ComRef<IFileOperation> operation;
    HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(operation.out()));
    if (FAILED(hr))
        return shell_failure("the shell has no file operation", hr);
    hr = operation->SetOperationFlags(FOF_NO_UI | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING);
    if (FAILED(hr))
        return shell_failure("the shell's file operation takes no recycling", hr);
    for (std::string const& path : paths) {
        win::ComRef<IShellItem> item;
        hr = SHCreateItemFromParsingName(win::wide(path).c_str(), nullptr, IID_PPV_ARGS(item.out()));
        // DeleteItem only queues the item. Nothing moves before PerformOperations, so returning
        // early from this loop leaves every item in place.
        if (SUCCEEDED(hr))
            hr = operation->DeleteItem(item.get(), nullptr);
        if (FAILED(hr))
            return shell_failure("the shell cannot take " + text::decode_utf8_lossy(path), hr);
    }
    hr = operation->PerformOperations();
    if (FAILED(hr))
        return shell_failure("the shell's file operation failed", hr);
    // PerformOperations can report success although some items were aborted, so that is asked
    // separately.
    BOOL aborted = FALSE;
    if (SUCCEEDED(operation->GetAnyOperationsAborted(&aborted)) && aborted)
        return trash_failure("the shell's file operation was aborted");
    return {};
}

}  // namespace zelvo::file_manager
