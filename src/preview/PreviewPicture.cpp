// Picture thumbnails with libvips: it shrinks while it decodes (a JPEG is
// decoded at an eighth of its size when that is enough), so a large photo
// costs little memory. Only the loaders of the formats a picture preview
// names may run, chosen by the file's first bytes; the size the header
// declares is checked before any pixel is decoded (against what the loader
// of that kind would hold in memory for it); the work stops when the
// preview's time is spent.
#include <vips/vips.h>

#include <cstring>
#include <mutex>

#include "preview/PreviewMakers.h"

namespace {
bool StartVips() {
  static bool ok = [] {
    if (VIPS_INIT("dovecotebridge") != 0) return false;
    // A damaged picture from a share is no news for the log.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
        nullptr);
    // One preview at a time per worker, nothing kept between previews.
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* allowed : {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadNsgif",
                                "VipsForeignLoadTiff", "VipsForeignLoadWebp",
                                // BMP and icons only: the first bytes are checked before.
                                "VipsForeignLoadMagick"})
      vips_operation_block_set(allowed, FALSE);
    return true;
  }();
  return ok;
}

bool Starts(const std::string& head, const char* magic, size_t n) {
  return head.size() >= n && std::memcmp(head.data(), magic, n) == 0;
}

// A picture format the preview reads, by its first bytes.
bool KnownPicture(const std::string& head) {
  auto starts = [&head](const char* magic, size_t n) {
    return head.size() >= n && std::memcmp(head.data(), magic, n) == 0;
  };
  return starts("\xFF\xD8\xFF", 3) || starts("\x89PNG", 4) || starts("GIF8", 4) ||
         starts("II*\0", 4) || starts("MM\0*", 4) || starts("BM", 2) || starts("\0\0\1\0", 4) ||
         (starts("RIFF", 4) && head.size() >= 12 && head.compare(8, 4, "WEBP") == 0);
}

struct TReadState {
  TPreviewSource* Src;
  int64_t Pos = 0;
};

gint64 OnRead(VipsSourceCustom*, void* buffer, gint64 length, TReadState* st) {
  int64_t n = std::min<int64_t>(length, st->Src->Size() - st->Pos);
  std::string bytes;
  if (n <= 0) return 0;
  if (!st->Src->ReadAt(st->Pos, static_cast<size_t>(n), bytes)) return -1;
  std::memcpy(buffer, bytes.data(), bytes.size());
  st->Pos += n;
  return n;
}
gint64 OnSeek(VipsSourceCustom*, gint64 offset, int whence, TReadState* st) {
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? st->Pos : st->Src->Size();
  int64_t to = base + offset;
  if (to < 0 || to > st->Src->Size()) return -1;
  st->Pos = to;
  return to;
}

struct TSource {
  TReadState State;
  VipsSourceCustom* Source = nullptr;
  explicit TSource(TPreviewSource& src) : State{&src} {
    Source = vips_source_custom_new();
    g_signal_connect(Source, "read", G_CALLBACK(OnRead), &State);
    g_signal_connect(Source, "seek", G_CALLBACK(OnSeek), &State);
  }
  ~TSource() { g_object_unref(Source); }
  VipsSource* Get() { return VIPS_SOURCE(Source); }
};

void OnEval(VipsImage* image, VipsProgress*, const TPreviewBudget* budget) {
  if (budget->Expired()) vips_image_set_kill(image, TRUE);
}

// The loader for BMP and icons reads from memory only.
bool FromMemoryOnly(const std::string& head) {
  return head.compare(0, 2, "BM") == 0 || head.compare(0, 4, std::string("\0\0\1\0", 4)) == 0;
}
constexpr int64_t kMaxMemoryPicture = 64LL << 20;

// The picture's size from its header alone.
bool HeaderSize(TPreviewSource& src, const std::string& memory, int& w, int& h) {
  VipsImage* header;
  if (!memory.empty()) {
    header = vips_image_new_from_buffer(memory.data(), memory.size(), "", nullptr);
  } else {
    TSource source(src);
    header =
        vips_image_new_from_source(source.Get(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  }
  if (!header) return false;
  w = vips_image_get_width(header);
  h = vips_image_get_height(header);
  g_object_unref(header);
  return true;
}

// The thumbnail decodes lazily: source (and memory) must outlive it.
VipsImage* Thumbnail(TSource& source, const std::string& memory, int w, int h) {
  VipsImage* thumb = nullptr;
  int r;
  if (!memory.empty()) {
    r = vips_thumbnail_buffer(const_cast<char*>(memory.data()), memory.size(), &thumb, w, "height",
                              h, "size", VIPS_SIZE_FORCE, nullptr);
  } else {
    r = vips_thumbnail_source(source.Get(), &thumb, w, "height", h, "size", VIPS_SIZE_FORCE,
                              nullptr);
  }
  return r == 0 ? thumb : nullptr;
}
}  // namespace

namespace PreviewMaker {
int64_t MaxPicturePixels(const std::string& head) {
  // Bytes per pixel of the whole frame, with the copy libvips makes of it.
  int64_t frameBytes = 0;
  if (Starts(head, "GIF8", 4)) {
    frameBytes = 8;  // an RGBA canvas, and the frame libvips takes from it
  } else if (Starts(head, "II*\0", 4) || Starts(head, "MM\0*", 4)) {
    frameBytes = 8;  // a strip may be the whole picture, up to 16 bits a sample
  } else if (FromMemoryOnly(head)) {
    frameBytes = 12;  // the loader's 16-bit RGBA, then libvips's copy
  } else if (Starts(head, "\x89PNG", 4)) {
    // IHDR: its interlace byte at 28; an interlaced PNG is decoded whole.
    bool interlaced = head.size() > 28 && head[28] != 0;
    bool deep = head.size() > 24 && static_cast<unsigned char>(head[24]) == 16;
    if (interlaced) frameBytes = deep ? 16 : 8;
  }
  return frameBytes == 0 ? kMaxPixels : std::min(kMaxPixels, kPictureBytes / frameBytes);
}

bool Picture(TPreviewSource& src, int width, int height, const TPreviewBudget& budget,
             std::string& jpeg) {
  jpeg.clear();
  std::string head;
  width = std::min(width, kMaxPreviewSide);
  height = std::min(height, kMaxPreviewSide);
  if (width <= 0 || height <= 0 || !src.ReadAt(0, std::min<int64_t>(32, src.Size()), head) ||
      !KnownPicture(head) || !StartVips())
    return false;
  std::string memory;
  if (FromMemoryOnly(head) && !src.ReadAll(kMaxMemoryPicture, memory)) return false;
  int sw = 0, sh = 0;
  if (!HeaderSize(src, memory, sw, sh)) {
    vips_error_clear();
    return false;
  }
  // Checked before any pixel is decoded: a few bytes may claim a frame the
  // loader would allocate whole.
  if (sw <= 0 || sh <= 0 || int64_t(sw) * sh > MaxPicturePixels(head)) return false;
  TOutputParams fit = MyPictureUtil::FindPreviewPoint({sw, sh, width, height, false});
  if (fit.ShowWidth <= 0 || fit.ShowHeigh <= 0) return false;
  TSource source(src);
  VipsImage* thumb = Thumbnail(source, memory, fit.ShowWidth, fit.ShowHeigh);
  if (!thumb) {
    vips_error_clear();
    return false;
  }
  vips_image_set_progress(thumb, TRUE);
  g_signal_connect(thumb, "eval", G_CALLBACK(OnEval), const_cast<TPreviewBudget*>(&budget));
  // JPEG has no alpha and only 8-bit sRGB: flatten onto white first.
  VipsImage* flat = nullptr;
  VipsImage* srgb = nullptr;
  bool ok = false;
  if (vips_colourspace(thumb, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) == 0) {
    VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
    int r = vips_image_hasalpha(srgb) ? vips_flatten(srgb, &flat, "background", white, nullptr)
                                      : (g_object_ref(srgb), flat = srgb, 0);
    vips_area_unref(VIPS_AREA(white));
    void* buffer = nullptr;
    size_t length = 0;
    if (r == 0 && vips_jpegsave_buffer(flat, &buffer, &length, "Q", 85, nullptr) == 0) {
      ok = length > 0 && length <= kMaxJpegBytes && !budget.Expired();
      if (ok) jpeg.assign(static_cast<const char*>(buffer), length);
      g_free(buffer);
    }
  }
  if (flat) g_object_unref(flat);
  if (srgb) g_object_unref(srgb);
  g_object_unref(thumb);
  if (!ok) vips_error_clear();
  return ok;
}
}  // namespace PreviewMaker
