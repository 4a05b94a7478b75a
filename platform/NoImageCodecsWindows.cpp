// The Windows build carries no PNG or JPEG codec (see cmake/Windows.cmake): these stand in for the libpng
// and libjpeg entry points that JUCE's image loaders reference. The first call of a PNG decode or encode
// says so on stderr and fails the way libpng reports failure, so JUCE hands back an invalid image or false
// from writeImageToStream. JUCE's JPEG code goes on using the library's state after its first call without
// looking for an error, so a JPEG decode or encode stops the program with the same message. The other entry
// points can only be reached through those first calls.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <png.h>

extern "C"
{
#include <jpeglib.h>
}

namespace
{
void reportMissingCodec (const char* codec)
{
    std::fprintf (stderr, "FirmwareUpdater: this Windows build has no %s codec; the image was not %s\n",
                  codec, "decoded or encoded");
    std::fflush (stderr);
}

[[noreturn]] void unreachable (const char* function)
{
    std::fprintf (stderr, "FirmwareUpdater: %s called in a build without image codecs\n", function);
    std::abort();
}
} // namespace

#define UNREACHABLE unreachable (__func__)

extern "C"
{
    // libpng: the two ways in, which fail as libpng does when it cannot start.
    png_structp png_create_read_struct (png_const_charp, png_voidp, png_error_ptr, png_error_ptr)
    {
        reportMissingCodec ("PNG");
        return nullptr;
    }

    png_structp png_create_write_struct (png_const_charp, png_voidp, png_error_ptr, png_error_ptr)
    {
        reportMissingCodec ("PNG");
        return nullptr;
    }

    // libpng: only reachable through a struct that the two above never hand out.
    png_infop png_create_info_struct (png_const_structrp)
    {
        UNREACHABLE;
    }
    void png_destroy_read_struct (png_structpp, png_infopp, png_infopp)
    {
        UNREACHABLE;
    }
    void png_destroy_write_struct (png_structpp, png_infopp)
    {
        UNREACHABLE;
    }
    png_voidp png_get_io_ptr (png_const_structrp)
    {
        UNREACHABLE;
    }
    jmp_buf* png_set_longjmp_fn (png_structrp, png_longjmp_ptr, size_t)
    {
        UNREACHABLE;
    }
    void png_set_error_fn (png_structrp, png_voidp, png_error_ptr, png_error_ptr)
    {
        UNREACHABLE;
    }
    void png_set_read_fn (png_structrp, png_voidp, png_rw_ptr)
    {
        UNREACHABLE;
    }
    void png_set_write_fn (png_structrp, png_voidp, png_rw_ptr, png_flush_ptr)
    {
        UNREACHABLE;
    }
    void png_read_info (png_structrp, png_inforp)
    {
        UNREACHABLE;
    }
    void png_read_image (png_structrp, png_bytepp)
    {
        UNREACHABLE;
    }
    void png_read_end (png_structrp, png_inforp)
    {
        UNREACHABLE;
    }
    png_uint_32 png_get_IHDR (png_const_structrp, png_const_inforp, png_uint_32*, png_uint_32*, int*, int*,
                              int*, int*, int*)
    {
        UNREACHABLE;
    }
    png_uint_32 png_get_valid (png_const_structrp, png_const_inforp, png_uint_32)
    {
        UNREACHABLE;
    }
    png_uint_32 png_get_tRNS (png_const_structrp, png_inforp, png_bytep*, int*, png_color_16p*)
    {
        UNREACHABLE;
    }
    void png_set_strip_16 (png_structrp)
    {
        UNREACHABLE;
    }
    void png_set_expand (png_structrp)
    {
        UNREACHABLE;
    }
    void png_set_gray_to_rgb (png_structrp)
    {
        UNREACHABLE;
    }
    void png_set_add_alpha (png_structrp, png_uint_32, int)
    {
        UNREACHABLE;
    }
    void png_set_IHDR (png_const_structrp, png_inforp, png_uint_32, png_uint_32, int, int, int, int, int)
    {
        UNREACHABLE;
    }
    void png_set_packing (png_structrp)
    {
        UNREACHABLE;
    }
    void png_set_shift (png_structrp, png_const_color_8p)
    {
        UNREACHABLE;
    }
    void png_set_sBIT (png_const_structrp, png_inforp, png_const_color_8p)
    {
        UNREACHABLE;
    }
    void png_write_info (png_structrp, png_const_inforp)
    {
        UNREACHABLE;
    }
    void png_write_rows (png_structrp, png_bytepp, png_uint_32)
    {
        UNREACHABLE;
    }
    void png_write_end (png_structrp, png_inforp)
    {
        UNREACHABLE;
    }

    // libjpeg: JUCE uses the library's memory manager right after creating its object, so there is no failing
    // gracefully; the program stops with the message instead.
    void jpeg_CreateDecompress (j_decompress_ptr, int, size_t)
    {
        reportMissingCodec ("JPEG");
        std::abort();
    }

    void jpeg_CreateCompress (j_compress_ptr, int, size_t)
    {
        reportMissingCodec ("JPEG");
        std::abort();
    }

    int jpeg_read_header (j_decompress_ptr, boolean)
    {
        UNREACHABLE;
    }
    void jpeg_calc_output_dimensions (j_decompress_ptr)
    {
        UNREACHABLE;
    }
    boolean jpeg_start_decompress (j_decompress_ptr)
    {
        UNREACHABLE;
    }
    JDIMENSION jpeg_read_scanlines (j_decompress_ptr, JSAMPARRAY, JDIMENSION)
    {
        UNREACHABLE;
    }
    boolean jpeg_finish_decompress (j_decompress_ptr)
    {
        UNREACHABLE;
    }
    void jpeg_destroy_decompress (j_decompress_ptr)
    {
        UNREACHABLE;
    }
    boolean jpeg_resync_to_restart (j_decompress_ptr, int)
    {
        UNREACHABLE;
    }
    void jpeg_set_defaults (j_compress_ptr)
    {
        UNREACHABLE;
    }
    void jpeg_set_quality (j_compress_ptr, int, boolean)
    {
        UNREACHABLE;
    }
    void jpeg_start_compress (j_compress_ptr, boolean)
    {
        UNREACHABLE;
    }
    JDIMENSION jpeg_write_scanlines (j_compress_ptr, JSAMPARRAY, JDIMENSION)
    {
        UNREACHABLE;
    }
    void jpeg_finish_compress (j_compress_ptr)
    {
        UNREACHABLE;
    }
    void jpeg_destroy_compress (j_compress_ptr)
    {
        UNREACHABLE;
    }
}
