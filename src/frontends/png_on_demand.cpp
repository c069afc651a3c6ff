// libpng for the program itself, loaded the first time a picture is written:
// a run that writes none starts without it, or the libm it brings, which
// were a tenth of a headless run's start-up. The calls snapshot.cpp makes are
// defined here and passed on. Only the program is built with this file; the
// modules and the tests link libpng as usual, and the package depends on it
// through them.
#include <dlfcn.h>
#include <png.h>

#include <cstdlib>

static_assert(PNG_LIBPNG_VER_SONUM == 16, "the library loaded below is libpng16.so.16");

namespace {

struct Library {
  decltype(&png_create_write_struct) create_write_struct = nullptr;
  decltype(&png_create_info_struct) create_info_struct = nullptr;
  decltype(&png_destroy_write_struct) destroy_write_struct = nullptr;
  decltype(&png_set_longjmp_fn) set_longjmp_fn = nullptr;
  decltype(&png_longjmp) longjmp = nullptr;
  decltype(&png_get_io_ptr) get_io_ptr = nullptr;
  decltype(&png_set_write_fn) set_write_fn = nullptr;
  decltype(&png_set_IHDR) set_IHDR = nullptr;
  decltype(&png_set_PLTE) set_PLTE = nullptr;
  decltype(&png_set_pHYs) set_pHYs = nullptr;
  decltype(&png_set_rows) set_rows = nullptr;
  decltype(&png_write_png) write_png = nullptr;
};

template <class F>
bool find(void* handle, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(handle, name));
  return function != nullptr;
}

// All of it or none: without libpng, creating the write struct fails, as
// when memory runs out, and nothing else is called.
Library load() {
  void* handle = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
  Library l;
  if (handle == nullptr) return l;
  const bool found =
      find(handle, "png_create_write_struct", l.create_write_struct) &&
      find(handle, "png_create_info_struct", l.create_info_struct) &&
      find(handle, "png_destroy_write_struct", l.destroy_write_struct) &&
      find(handle, "png_set_longjmp_fn", l.set_longjmp_fn) &&
      find(handle, "png_longjmp", l.longjmp) && find(handle, "png_get_io_ptr", l.get_io_ptr) &&
      find(handle, "png_set_write_fn", l.set_write_fn) &&
      find(handle, "png_set_IHDR", l.set_IHDR) && find(handle, "png_set_PLTE", l.set_PLTE) &&
      find(handle, "png_set_pHYs", l.set_pHYs) && find(handle, "png_set_rows", l.set_rows) &&
      find(handle, "png_write_png", l.write_png);
  return found ? l : Library{};
}

const Library& library() {
  static const Library loaded = load();
  return loaded;
}

}  // namespace

extern "C" {

png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                    png_error_ptr error_fn, png_error_ptr warn_fn) {
  const Library& l = library();
  if (l.create_write_struct == nullptr) return nullptr;
  return l.create_write_struct(user_png_ver, error_ptr, error_fn, warn_fn);
}

png_infop png_create_info_struct(png_const_structrp png_ptr) {
  return library().create_info_struct(png_ptr);
}

// Also for the null a failed creation leaves.
void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr) {
  const Library& l = library();
  if (l.destroy_write_struct != nullptr) l.destroy_write_struct(png_ptr_ptr, info_ptr_ptr);
}

jmp_buf* png_set_longjmp_fn(png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size) {
  return library().set_longjmp_fn(png_ptr, longjmp_fn, jmp_buf_size);
}

void png_longjmp(png_const_structrp png_ptr, int val) {
  library().longjmp(png_ptr, val);
  std::abort();  // it does not return
}

png_voidp png_get_io_ptr(png_const_structrp png_ptr) {
  return library().get_io_ptr(png_ptr);
}

void png_set_write_fn(png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr write_data_fn,
                      png_flush_ptr output_flush_fn) {
  library().set_write_fn(png_ptr, io_ptr, write_data_fn, output_flush_fn);
}

void png_set_IHDR(png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width,
                  png_uint_32 height, int bit_depth, int color_type, int interlace_method,
                  int compression_method, int filter_method) {
  library().set_IHDR(png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method,
                     compression_method, filter_method);
}

void png_set_PLTE(png_structrp png_ptr, png_inforp info_ptr, png_const_colorp palette,
                  int num_palette) {
  library().set_PLTE(png_ptr, info_ptr, palette, num_palette);
}

void png_set_pHYs(png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 res_x,
                  png_uint_32 res_y, int unit_type) {
  library().set_pHYs(png_ptr, info_ptr, res_x, res_y, unit_type);
}

void png_set_rows(png_const_structrp png_ptr, png_inforp info_ptr, png_bytepp row_pointers) {
  library().set_rows(png_ptr, info_ptr, row_pointers);
}

void png_write_png(png_structrp png_ptr, png_inforp info_ptr, int transforms, png_voidp params) {
  library().write_png(png_ptr, info_ptr, transforms, params);
}

}  // extern "C"
