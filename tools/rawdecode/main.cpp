// orv-rawdecode: develops a camera RAW file with LibRaw, outside the archive
// program. The file comes on standard input; the answer (imaging/codecs/
// rawreply.h) goes to standard output. The caller checks every size of the
// answer against its own limits and runs this program within time and memory
// limits, so a file that makes LibRaw crash or run away costs only this
// process.
//
//   orv-rawdecode info          sizes, orientation and embedded preview
//   orv-rawdecode develop       the picture: camera white balance, sRGB, 8 bits,
//                               turned as the camera was held
//   orv-rawdecode preview SIDE  the embedded JPEG preview when its longer side
//                               is at least SIDE, else an empty payload
#include "imaging/codecs/rawreply.h"

#include <libraw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace orv::rawreply;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// The file: mapped when standard input is a file (the caller hands over a
// memory file), else read from the pipe.
struct Input {
    unsigned char* Data = nullptr;
    std::size_t Size = 0;
    std::vector<unsigned char> Read;
};

void ReadInput(Input& in) {
    struct stat st{};
    if (fstat(0, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Private: LibRaw's writes (if any) never reach the caller's file.
        void* p = mmap(nullptr, std::size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, 0, 0);
        if (p == MAP_FAILED) Fail("the file cannot be mapped");
        in.Data = static_cast<unsigned char*>(p);
        in.Size = std::size_t(st.st_size);
        return;
    }
    unsigned char block[1 << 16];
    for (;;) {
        const ssize_t n = read(0, block, sizeof block);
        if (n == 0) break;
        if (n < 0) Fail("the file cannot be read from standard input");
        in.Read.insert(in.Read.end(), block, block + n);
    }
    in.Data = in.Read.data();
    in.Size = in.Read.size();
}

void WriteAll(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(1, p, size);
        if (n <= 0) std::exit(3); // the reader is gone
        p += n;
        size -= std::size_t(n);
    }
}

void PutU32(std::uint32_t v) {
    const unsigned char b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    WriteAll(b, 4);
}

void Reply(Kind kind, const Sizes& s, std::uint32_t width, std::uint32_t height, const void* payload,
           std::uint64_t length) {
    WriteAll(kMagic, sizeof kMagic);
    for (std::uint32_t v : {std::uint32_t(kind), s.RawWidth, s.RawHeight, s.Width, s.Height, s.Flip, s.PreviewWidth,
                            s.PreviewHeight, s.PreviewIsJpeg, width, height})
        PutU32(v);
    PutU32(std::uint32_t(length));
    PutU32(std::uint32_t(length >> 32));
    if (length) WriteAll(payload, length);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != kModeInfo && mode != kModePicture && !(mode == kModePreview && argc > 2)) {
        std::fprintf(stderr, "usage: orv-rawdecode info | develop | preview SIDE  (the file on standard input)\n");
        return 2;
    }
    Input bytes;
    ReadInput(bytes);
    auto raw = std::make_unique<LibRaw>();
    // A read beyond the end of the data (a file cut off) is noted instead of
    // printed, and refuses the picture after unpacking.
    bool dataError = false;
    raw->set_dataerror_handler([](void* flag, const char*, int) { *static_cast<bool*>(flag) = true; }, &dataError);
    const int opened = raw->open_buffer(bytes.Data, bytes.Size);
    if (opened == LIBRAW_FILE_UNSUPPORTED) Fail("not a camera RAW file this program can read");
    if (opened != LIBRAW_SUCCESS) Fail(std::string("the file cannot be read (") + libraw_strerror(opened) + ")");

    const libraw_image_sizes_t& is = raw->imgdata.sizes;
    const libraw_thumbnail_t& t = raw->imgdata.thumbnail;
    Sizes s;
    s.RawWidth = is.raw_width;
    s.RawHeight = is.raw_height;
    s.Width = is.width;
    s.Height = is.height;
    s.Flip = std::uint32_t(is.flip);
    s.PreviewWidth = t.twidth;
    s.PreviewHeight = t.theight;
    s.PreviewIsJpeg = t.tformat == LIBRAW_THUMBNAIL_JPEG;

    if (mode == kModeInfo) {
        Reply(Kind::Info, s, 0, 0, nullptr, 0);
        return 0;
    }
    if (mode == kModePreview) {
        const int side = std::atoi(argv[2]);
        if (std::max<int>(t.twidth, t.theight) < side || t.tlength > bytes.Size ||
            raw->unpack_thumb() != LIBRAW_SUCCESS || dataError || t.tformat != LIBRAW_THUMBNAIL_JPEG || !t.thumb) {
            Reply(Kind::Preview, s, 0, 0, nullptr, 0);
            return 0;
        }
        Reply(Kind::Preview, s, t.twidth, t.theight, t.thumb, t.tlength);
        return 0;
    }

    libraw_output_params_t& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_color = 1; // sRGB
    params.output_bps = 8;
    int result = raw->unpack();
    if (result == LIBRAW_IO_ERROR || dataError) Fail("the raw data is damaged or cut off");
    if (result != LIBRAW_SUCCESS) Fail(std::string("the raw data cannot be unpacked (") + libraw_strerror(result) + ")");
    result = raw->dcraw_process();
    if (result != LIBRAW_SUCCESS) Fail(std::string("the picture cannot be developed (") + libraw_strerror(result) + ")");
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
        raw->dcraw_make_mem_image(&result), &LibRaw::dcraw_clear_mem);
    if (!image) Fail(std::string("the picture cannot be developed (") + libraw_strerror(result) + ")");
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1))
        Fail("the developed picture has an unexpected layout");
    const std::size_t pixels = std::size_t(image->width) * image->height;
    if (image->data_size < pixels * image->colors) Fail("the developed picture is incomplete");
    if (image->colors == 3) {
        Reply(Kind::Picture, s, image->width, image->height, image->data, pixels * 3);
        return 0;
    }
    std::vector<unsigned char> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = image->data[i];
    Reply(Kind::Picture, s, image->width, image->height, rgb.data(), rgb.size());
    return 0;
}
