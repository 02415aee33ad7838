// Large stdio buffers for the capture files the library opens, and closing
// such a file together with its buffer.
#include "capture/handle.h"

#include <cstdlib>

namespace
{

// stdio takes no size without a buffer of the caller's, and the buffer must
// outlive the stream, so the few open capture files keep theirs here.
constexpr size_t file_buffer_size = 256 * 1024;
constexpr int most_buffered_files = 16;

struct buffered_file {
    FILE* stream;
    char* buffer;
};

buffered_file buffered_files[most_buffered_files];

} // namespace

void use_capture_file_buffer(FILE* stream)
{
    use_capture_file_buffer(stream, _IOFBF, 0);
}

void use_capture_file_buffer(FILE* stream, int mode, size_t size)
{
    if (size == 0)
        size = file_buffer_size;
    for (buffered_file& slot : buffered_files) {
        if (slot.stream != nullptr)
            continue;
        // Without a free slot or memory the stream keeps stdio's own buffer.
        char* buffer = static_cast<char*>(malloc(size));
        if (buffer == nullptr || setvbuf(stream, buffer, mode, size) != 0) {
            free(buffer);
            return;
        }
        slot = {stream, buffer};
        return;
    }
}

int close_capture_file(FILE* stream)
{
    int status = fclose(stream);
    for (buffered_file& slot : buffered_files) {
        if (slot.stream == stream) {
            free(slot.buffer);
            slot = {};
            break;
        }
    }
    return status;
}
