// The system calls on Windows: C runtime descriptors over Win32 handles.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/system.hpp"

namespace tarnvik {

namespace {

// The system error number for the last Win32 failure.
int error_number(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
            return error_file_in_use;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_READY:
            return error_device_not_ready;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return ENOTSUP;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        default:
            return EIO;
    }
}

int last_error_number() {
    return error_number(GetLastError());
}

io_result failed_with(int error) {
    return {-1, error};
}

using long_path = std::array<wchar_t, long_path_capacity>;

// A name as typed, bytes in the console's code page, in the system's long
// form (\\?\C:\..., \\?\UNC\server\...), which lifts the 260-character
// limit of plain paths. Every file operation takes its names through here.
// The path buffers here are each thread's own: conversions on several
// threads (a survey's -j) name their files at once.
bool to_long_path(const char* name, long_path& path) {
    thread_local long_path wide;
    UINT code_page = GetConsoleCP();
    if (code_page == 0) {
        code_page = CP_ACP;
    }
    if (MultiByteToWideChar(code_page, 0, name, -1, wide.data(), static_cast<int>(wide.size())) ==
        0) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (std::wcsncmp(wide.data(), L"\\\\?\\", 4) == 0 ||
        std::wcsncmp(wide.data(), L"\\\\.\\", 4) == 0) {
        path = wide;  // already in the long form, or a device
        return true;
    }
    thread_local long_path full;
    const DWORD length =
        GetFullPathNameW(wide.data(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) {
        if (length != 0) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
        }
        return false;
    }
    const wchar_t* prefix = L"\\\\?\\";
    const wchar_t* rest = full.data();
    if (std::wcsncmp(rest, L"\\\\.\\", 4) == 0) {
        prefix = L"";  // a device such as NUL
    } else if (std::wcsncmp(rest, L"\\\\", 2) == 0) {
        prefix = L"\\\\?\\UNC\\";
        rest += 2;
    }
    if (std::wcslen(prefix) + std::wcslen(rest) >= path.size()) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::wcscpy(path.data(), prefix);
    std::wcscat(path.data(), rest);
    // No name of one directory entry may pass 255 characters.
    std::size_t entry = 0;
    for (const wchar_t* c = rest; *c != L'\0'; ++c) {
        entry = *c == L'\\' ? 0 : entry + 1;
        if (entry >= entry_name_capacity) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
    }
    return true;
}

file_identity identity_from(HANDLE handle) {
    file_identity id;
    if (handle == INVALID_HANDLE_VALUE) {
        return id;
    }
    id.exists = true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        return id;  // a console, pipe or device
    }
    id.device = info.dwVolumeSerialNumber;
    id.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    // Where the volume gives a 128-bit identity (ReFS), the 64-bit index
    // may not be unique: take the whole.
    FILE_ID_INFO long_id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &long_id, sizeof long_id)) {
        id.device = long_id.VolumeSerialNumber;
        std::memcpy(&id.inode, long_id.FileId.Identifier, 8);
        std::memcpy(&id.inode_high, long_id.FileId.Identifier + 8, 8);
    }
    id.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    id.regular = !id.directory;
    id.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    id.links = info.nNumberOfLinks;
    id.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    // Ticks of 100 ns since 1601; 11644473600 seconds lie between the two
    // epochs.
    const auto ticks =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    id.modified_ns = (ticks - 116444736000000000) * 100;
    return id;
}

bool is_directory_name(const char* name) {
    thread_local long_path path;
    if (!to_long_path(name, path)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path.data());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE open_wide(const wchar_t* path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, flags, nullptr);
}

// Hands an open handle over to a C runtime descriptor.
io_result descriptor_of(HANDLE handle, int descriptor_flags) {
    if (handle == INVALID_HANDLE_VALUE) {
        return failed_with(last_error_number());
    }
    const int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), descriptor_flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return failed_with(EMFILE);
    }
    return {fd, 0};
}

// Opens a file by name and hands it over to a C runtime descriptor.
io_result open_handle(const char* name, DWORD access, DWORD disposition, DWORD flags,
                      int descriptor_flags) {
    thread_local long_path path;
    if (!to_long_path(name, path)) {
        return failed_with(last_error_number());
    }
    return descriptor_of(open_wide(path.data(), access, disposition, flags), descriptor_flags);
}

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

int descriptor_of(std::FILE* stream) {
    return _fileno(stream);
}

bool is_terminal(std::FILE* stream) {
    // A console answers to GetConsoleMode; the NUL device, which the C
    // runtime also calls a terminal, does not.
    const int fd = _fileno(stream);
    DWORD mode = 0;
    return fd >= 0 && GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

void clear_terminal(std::FILE* out) {
    // What "cls" does, done here: blank every cell of the console's buffer
    // in its present colours and put the cursor home.
    std::fflush(out);
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) {
        return;
    }
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterA(console, ' ', cells, home, &done);
    FillConsoleOutputAttribute(console, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(console, home);
}

void prepare_console(std::FILE* in, std::FILE* out) {
    // No text translation: a carriage return stays in an answer (where the
    // dialogue drops it), Ctrl-Z is a byte like any other, and every line
    // the program prints ends in a bare newline, as everywhere.
    _setmode(_fileno(in), _O_BINARY);
    _setmode(_fileno(out), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

namespace {

// Windows' console events, noted as the interrupts they are.
constexpr int interrupt_ctrl_c = 1;
constexpr int interrupt_ctrl_break = 2;
constexpr int interrupt_console_closed = 3;

// Set once the files are in order: a console that closes gives the
// process a few seconds, which its handler waits out until then.
HANDLE files_in_order = nullptr;

BOOL WINAPI note_console_event(DWORD event) {
    int noted = interrupt_console_closed;
    if (event == CTRL_C_EVENT) {
        noted = interrupt_ctrl_c;
    } else if (event == CTRL_BREAK_EVENT) {
        noted = interrupt_ctrl_break;
    }
    int none = 0;
    interrupt_signal.compare_exchange_strong(none, noted);
    if (noted == interrupt_console_closed && files_in_order != nullptr) {
        // The process ends when this handler returns.
        WaitForSingleObject(files_in_order, 4500);
    }
    return TRUE;
}

}  // namespace

void watch_signals() {
    files_in_order = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(note_console_event, TRUE);
}

const char* interrupt_name(int signal) {
    switch (signal) {
        case interrupt_ctrl_c:
            return "Ctrl-C";
        case interrupt_ctrl_break:
            return "Ctrl-Break";
        case interrupt_console_closed:
            return "the console closing";
        default:
            return "an interrupt";
    }
}

void end_by_interrupt(int) {
    if (files_in_order != nullptr) {
        SetEvent(files_in_order);
    }
    ExitProcess(1);
}

bool wait_for_input(std::FILE*) {
    // The console's own thread notes Ctrl-C; a read it ends gives nothing.
    return interrupt_received() == 0;
}

void keep_interrupts_from_this_thread() {
    // Console events arrive on a thread of their own.
}

int usable_processors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) {
        return 1;
    }
    return std::max(std::popcount(static_cast<std::uint64_t>(process)), 1);
}

std::int64_t monotonic_milliseconds() {
    return static_cast<std::int64_t>(GetTickCount64());
}

file_identity identity_of_name(const char* name) {
    thread_local long_path path;
    if (!to_long_path(name, path)) {
        return {};
    }
    const HANDLE handle = open_wide(path.data(), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    const file_identity id = identity_from(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return id;
}

file_identity identity_of_descriptor(int fd) {
    return identity_from(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

bool same_file(const file_identity& a, const file_identity& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode &&
           a.inode_high == b.inode_high && (a.regular || a.directory);
}

io_result open_existing_for_reading(const char* name) {
    // Backup semantics let a directory open as well, so that it fails as a
    // short reel header, as elsewhere.
    return open_handle(name, GENERIC_READ, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, _O_RDONLY);
}

io_result open_for_appending(const char* name, bool& created) {
    created = false;
    if (is_directory_name(name)) {
        return failed_with(EISDIR);
    }
    io_result opened =
        open_handle(name, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, _O_WRONLY | _O_APPEND);
    if (opened.count >= 0) {
        created = true;
        return opened;
    }
    if (opened.error != EEXIST) {
        return opened;
    }
    return open_handle(name, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       _O_WRONLY | _O_APPEND);
}

io_result open_existing_for_writing(const char* name) {
    if (is_directory_name(name)) {
        return failed_with(EISDIR);
    }
    return open_handle(name, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _O_WRONLY);
}

io_result read_some(int fd, void* into, std::size_t size) {
    const int got = _read(fd, into, static_cast<unsigned>(size));
    return got < 0 ? failed_with(errno) : io_result{got, 0};
}

io_result read_some_at(int fd, std::int64_t offset, void* into, std::size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(handle_of(fd), into, asked, &got, &at)) {
        return GetLastError() == ERROR_HANDLE_EOF ? io_result{0, 0}
                                                  : failed_with(last_error_number());
    }
    return {got, 0};
}

bool ebcdic_characters(std::array<std::string, 256>& characters) {
    constexpr UINT ebcdic_us = 37;  // IBM EBCDIC, US and Canada
    for (std::size_t byte = 0; byte < characters.size(); ++byte) {
        const char source = static_cast<char>(byte);
        wchar_t wide[2] = {};
        char utf8[8] = {};
        const int length = MultiByteToWideChar(ebcdic_us, 0, &source, 1, wide, 2);
        if (length == 0 && byte == 0) {
            return false;  // the system has no such code page
        }
        const int bytes = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8,
                                                           sizeof utf8, nullptr, nullptr)
                                     : 0;
        characters[byte].assign(utf8, static_cast<std::size_t>(bytes > 0 ? bytes : 0));
    }
    return true;
}

io_result write_some(int fd, const void* from, std::size_t size) {
    const int put = _write(fd, from, static_cast<unsigned>(size));
    return put < 0 ? failed_with(errno) : io_result{put, 0};
}

io_result seek_to_end(int fd) {
    const __int64 end = _lseeki64(fd, 0, SEEK_END);
    return end < 0 ? failed_with(errno) : io_result{end, 0};
}

io_result seek_to(int fd, std::int64_t offset) {
    const __int64 at = _lseeki64(fd, offset, SEEK_SET);
    return at < 0 ? failed_with(errno) : io_result{at, 0};
}

int set_length(int fd, std::int64_t length) {
    return _chsize_s(fd, length);
}

int sync_to_disk(int fd) {
    return _commit(fd) == 0 ? 0 : errno;
}

int close_descriptor(int fd) {
    return _close(fd) == 0 ? 0 : errno;
}

int remove_file(const char* name) {
    thread_local long_path path;
    if (!to_long_path(name, path)) {
        return last_error_number();
    }
    return DeleteFileW(path.data()) ? 0 : last_error_number();
}

namespace {

// The byte a conversion locks: one far beyond any data. Windows locks keep
// other handles from the bytes they cover, and this one covers none that
// are read or written, yet a second conversion cannot have it.
OVERLAPPED locked_byte() {
    OVERLAPPED far_byte{};
    far_byte.Offset = 0xFFFFFFFE;
    far_byte.OffsetHigh = 0x7FFFFFFF;
    return far_byte;
}

}  // namespace

mapped_file map_for_reading(int, std::int64_t, std::int64_t) {
    // Files are read in blocks here.
    return {};
}

void unmap(mapped_file& file) {
    file = {};
}

int read_mapped(void (*read_mapping)(void* context), void* context) {
    read_mapping(context);
    return 0;
}

lock_outcome lock_exclusively(int fd) {
    OVERLAPPED far_byte = locked_byte();
    if (LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &far_byte)) {
        return lock_outcome::locked;
    }
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? lock_outcome::in_use
                                                                      : lock_outcome::unsupported;
}

void release_lock(int fd) {
    OVERLAPPED far_byte = locked_byte();
    UnlockFileEx(handle_of(fd), 0, 1, 0, &far_byte);
}

int locate_file(const char* name, int fd, file_place& place) {
    release_place(place);
    // The final path of the open file: links followed, in the long form.
    const DWORD length = GetFinalPathNameByHandleW(handle_of(fd), place.path.data(),
                                                   static_cast<DWORD>(place.path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length > 0 && length < place.path.size()) {
        return 0;
    }
    // Where the system cannot tell it (Wine, beyond 260 characters), the
    // name as given, in the long form, once it leads to the open file.
    if (!to_long_path(name, place.path)) {
        return last_error_number();
    }
    const HANDLE again = open_wide(place.path.data(), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    const bool same = same_file(identity_from(again), identity_from(handle_of(fd)));
    if (again != INVALID_HANDLE_VALUE) {
        CloseHandle(again);
    }
    return same ? 0 : error_not_the_file_read;
}

void release_place(file_place& place) {
    if (place.temporary_exists) {
        DeleteFileW(place.temporary.data());
        place.temporary_exists = false;
    }
}

int check_writable(const file_place& place) {
    const HANDLE handle = open_wide(place.path.data(), GENERIC_WRITE, OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error_number();
    }
    CloseHandle(handle);
    return 0;
}

int check_replaceable(const file_place&) {
    return 0;  // a file that may be written may be replaced
}

bool is_dangling_link(const char* name) {
    thread_local long_path path;
    if (!to_long_path(name, path)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path.data());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    const HANDLE target = open_wide(path.data(), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (target == INVALID_HANDLE_VALUE) {
        return true;
    }
    CloseHandle(target);
    return false;
}

io_result create_temporary_beside(file_place& place) {
    const wchar_t* slash = std::wcsrchr(place.path.data(), L'\\');
    if (slash == nullptr) {
        return failed_with(ENOENT);
    }
    const auto directory = static_cast<std::size_t>(slash - place.path.data()) + 1;
    if (directory + 16 >= place.temporary.size()) {
        return failed_with(ENAMETOOLONG);
    }
    thread_local unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t seed = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 20) ^
                             (std::uint64_t{++counter} * 0x9E3779B97F4A7C15u);
        std::wmemcpy(place.temporary.data(), place.path.data(), directory);
        wchar_t* name = place.temporary.data() + directory;
        std::wcscpy(name, L".tarnvik-");
        for (int i = 0; i < 6; ++i) {
            name[9 + i] = L"abcdefghijklmnopqrstuvwxyz0123456789"[seed % 36];
            seed /= 36;
        }
        name[15] = L'\0';
        const io_result created =
            descriptor_of(open_wide(place.temporary.data(), GENERIC_READ | GENERIC_WRITE,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL),
                          _O_RDWR);
        if (created.count >= 0) {
            place.temporary_exists = true;
            return created;
        }
        if (created.error != EEXIST) {
            return created;
        }
    }
    return failed_with(EEXIST);
}

int copy_attributes(const file_place&, int, int, const file_identity&, kept_attributes&) {
    // The replacement takes over the original's attributes, security and
    // streams itself (ReplaceFileW).
    return 0;
}

int restore_set_id_bits(int, kept_attributes&) {
    return 0;  // no set-id bits here
}

replace_result replace_with_temporary(file_place& place, const file_identity& original) {
    const HANDLE now = open_wide(place.path.data(), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    const file_identity found = identity_from(now);
    if (now != INVALID_HANDLE_VALUE) {
        CloseHandle(now);
    }
    if (!same_file(found, original)) {
        return {replace_outcome::moved, error_not_the_file_read};
    }
    // ReplaceFileW is made for this: the file keeps its attributes,
    // security descriptor and alternate streams.
    if (!ReplaceFileW(place.path.data(), place.temporary.data(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return {replace_outcome::failed, last_error_number()};
    }
    place.temporary_exists = false;
    return {replace_outcome::replaced, 0};
}

std::int64_t wall_clock_ns() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const auto ticks =
        static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
    return (ticks - 116444736000000000) * 100;
}

std::int64_t open_files_allowed() {
    // The C runtime's streams: a scratch file for each job is one.
    return _getmaxstdio();
}

namespace {

// A wide path back in the console's code page, as names are given.
std::string narrow_name(const wchar_t* wide) {
    UINT code_page = GetConsoleCP();
    if (code_page == 0) {
        code_page = CP_ACP;
    }
    const int size = WideCharToMultiByte(code_page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string name(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(code_page, 0, wide, -1, name.data(), size, nullptr, nullptr);
    name.resize(static_cast<std::size_t>(size - 1));
    return name;
}

// A long-form path (\\?\C:\..., \\?\UNC\server\...) as a plain one.
std::string plain_path(const wchar_t* path) {
    if (std::wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
        return "\\\\" + narrow_name(path + 8);
    }
    if (std::wcsncmp(path, L"\\\\?\\", 4) == 0) {
        return narrow_name(path + 4);
    }
    return narrow_name(path);
}

}  // namespace

std::string resolved_path(const std::string& name) {
    std::string trimmed = name;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) {
        trimmed.pop_back();
    }
    thread_local long_path path;
    if (!to_long_path(trimmed.c_str(), path)) {
        return {};
    }
    const HANDLE file = open_wide(path.data(), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file != INVALID_HANDLE_VALUE) {
        thread_local long_path final_path;
        const DWORD length = GetFinalPathNameByHandleW(file, final_path.data(),
                                                       static_cast<DWORD>(final_path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle(file);
        if (length > 0 && length < final_path.size()) {
            return plain_path(final_path.data());
        }
    }
    // Where the system cannot tell it (Wine), or the file is not there
    // yet: the full path of the name.
    return plain_path(path.data());
}

bool is_symbolic_link(const char* name) {
    thread_local long_path path;
    if (!to_long_path(name, path)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path.data());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

int rename_unless_taken(const char* from, const char* to) {
    thread_local long_path source;
    thread_local long_path target;
    if (!to_long_path(from, source) || !to_long_path(to, target)) {
        return last_error_number();
    }
    // Without MOVEFILE_REPLACE_EXISTING, a taken name is refused.
    return MoveFileExW(source.data(), target.data(), MOVEFILE_WRITE_THROUGH) ? 0
                                                                             : last_error_number();
}

int rename_over_file(const char* from, const char* to, const file_identity& expected) {
    thread_local long_path source;
    thread_local long_path target;
    if (!to_long_path(from, source) || !to_long_path(to, target)) {
        return last_error_number();
    }
    const HANDLE now = open_wide(target.data(), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    const file_identity found = identity_from(now);
    if (now != INVALID_HANDLE_VALUE) {
        CloseHandle(now);
    }
    if (!same_file(found, expected) || found.size != expected.size ||
        found.modified_ns != expected.modified_ns) {
        return error_not_the_file_read;
    }
    return MoveFileExW(source.data(), target.data(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : last_error_number();
}

int make_unique_folder(const std::string& dir, const char* prefix, std::string& made) {
    thread_local unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t seed = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 20) ^
                             (std::uint64_t{++counter} * 0x9E3779B97F4A7C15u);
        std::string name = dir;
        if (!name.empty() && name.back() != '/' && name.back() != '\\') {
            name += '/';
        }
        name += prefix;
        for (int i = 0; i < 6; ++i) {
            name += "abcdefghijklmnopqrstuvwxyz0123456789"[seed % 36];
            seed /= 36;
        }
        thread_local long_path path;
        if (!to_long_path(name.c_str(), path)) {
            return last_error_number();
        }
        if (CreateDirectoryW(path.data(), nullptr)) {
            made = name;
            return 0;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return last_error_number();
        }
    }
    return EEXIST;
}

int remove_folder(const char* name) {
    thread_local long_path path;
    if (!to_long_path(name, path)) {
        return last_error_number();
    }
    return RemoveDirectoryW(path.data()) ? 0 : last_error_number();
}

int sync_file_system(const char*) {
    // Windows syncs a whole volume only for an administrator; the files
    // are as durable as its cache makes them.
    return 0;
}

}  // namespace tarnvik
