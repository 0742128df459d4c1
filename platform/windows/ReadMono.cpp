/*
 * Reads a whole WAV file into memory and hands it to the decoder, which mixes it to mono. Failure
 * to open, read or decode gives an empty result without saying which.
 */
#include "ReadMono.h"

#include "Owner.h"
#include "Utf16.h"
#include "WavFile.h"

#include <windows.h>

namespace tonewick {

std::optional<pitch::MonoSound> readMono(const std::string& path)
{
    // Only a file on disk: a device name (CON, a pipe) could block.
    const win32::Handle owner = win32::fileHandle(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!owner)
        return std::nullopt;
    const HANDLE file = owner.get();
    LARGE_INTEGER size{};
    std::vector<std::uint8_t> bytes;
    // The limit of 2 GiB keeps the size within the DWORD that ReadFile takes.
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart < (1LL << 31);
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) != 0);
        // Cuts the buffer to what really arrived, so the decoder never sees zero filler as sound.
        bytes.resize(read);
    }
    if (!ok)
        return std::nullopt;
    auto decoded = wav::decodeMono(bytes);
    if (!decoded)
        return std::nullopt;
    return pitch::MonoSound{std::move(decoded->samples), decoded->rate};
}

} // namespace tonewick
