#pragma once
// The screen picture's bytes, read and checked as a PNG of an acceptable size before either
// platform's decoder is given it.
#include <string>

#include "platform/image.h"

namespace corvisk::platform {

struct CheckedPicture {
    ImageLoad status = ImageLoad::missing;  // ok: `bytes` is a PNG whose header size is accepted
    std::string bytes;
    int width = 0;
    int height = 0;
};

CheckedPicture read_checked_picture(const std::string& utf8_path);

}  // namespace corvisk::platform
