// Where a picture is written, so that writing it never harms a file the
// user owns: never over the file inspected, never over a device, a pipe or
// a directory, and through a symbolic link onto the regular file it leads
// to. The picture goes to a new file beside its place and is put there
// whole.
#pragma once

#include <cstdio>
#include <string>

namespace tarnvik {

struct picture_file {
    std::string target;           // where the picture ends up
    std::string temporary;        // the new file it is written to first
    std::FILE* stream = nullptr;  // open on the temporary file
};

// Chooses the place for a picture named `name` of the file open as
// `inspected`, and opens a new file beside it. Returns an empty text, or
// why the picture is not written.
std::string open_picture_file(const char* name, int inspected, picture_file& picture);

// Makes the written picture durable and puts it in its place; on failure
// (`written` is false, or this step fails) the new file is removed and the
// place left as it was. Returns an empty text, or why it failed.
std::string place_picture_file(picture_file& picture, bool written);

}  // namespace tarnvik
