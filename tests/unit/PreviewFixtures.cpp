/*
 * Builds sample files in memory for the preview tests and returns each one as a string of bytes.
 * Raster images come from libvips, zip-based office files from libzip, and the others are put
 * together byte by byte: BMP, header-only PNG and GIF, xls in a compound file, rar 5, a Windows
 * program with resources, and mp3 with or without tags. The shared little-endian writers and the
 * zlib CRC helper feed every hand-built format. No state is kept between calls, so the builders
 * can be called in any order.
 */
#include "PreviewFixtures.h"

#include <vips/vips.h>
#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace PreviewFixtures {
namespace {
// Writes the low byte first and drops any bits above 16, so 0x1234 becomes the bytes 34 12.
void Put16(std::string& b, uint32_t v) {
  b += char(v & 0xff);
  b += char(v >> 8 & 0xff);
}
// Writes the low half first, so 0x01020304 becomes 04 03 02 01.
void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
// Writes big-endian, the order used below for PNG chunk fields and ID3v2 frame sizes.
void Put32BE(std::string& b, uint32_t v) {
  b += char(v >> 24);
  b += char(v >> 16 & 0xff);
  b += char(v >> 8 & 0xff);
  b += char(v & 0xff);
}
// Overwrites four bytes in place, little-endian, without growing the string. Bytes at+0 to at+3
// must already exist. It patches fields whose value is known only after later bytes are built.
void Set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i) & 0xff);
}
// Computes zlib's crc32 seeded with 0 over the whole string, which is the plain CRC-32 of those
// bytes.
uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}
// Widens each byte to a 16-bit little-endian unit with no terminator added, so only ASCII text
// comes out right.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) Put16(out, static_cast<unsigned char>(c));
  return out;
}

// Produces w*h*3 bytes row by row: red ramps with x, green with y, and blue stays at 128. With
// w=3, red is 0, 127 and 255. max(1, w-1) keeps a width or height of 1 from dividing by zero.
std::string Rgb(int w, int h) {
  std::string px(size_t(w) * h * 3, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t at = (size_t(y) * w + x) * 3;
      px[at] = char(x * 255 / std::max(1, w - 1));
      px[at + 1] = char(y * 255 / std::max(1, h - 1));
      px[at + 2] = char(128);
    }
  return px;
}

// Starts libvips on every call, builds the image from a copy of the pixels, and lets save fill buf
// and len. The image is released before the result is checked. On failure it throws with libvips'
// error text. The buffer is copied out and then freed with g_free.
template <class Save>
std::string WithVips(int w, int h, Save save) {
  if (VIPS_INIT("fixtures") != 0) throw std::runtime_error("vips");
  std::string px = Rgb(w, h);
  VipsImage* image =
      vips_image_new_from_memory_copy(px.data(), px.size(), w, h, 3, VIPS_FORMAT_UCHAR);
  void* buf = nullptr;
  size_t len = 0;
  int r = save(image, &buf, &len);
  g_object_unref(image);
  if (r != 0) throw std::runtime_error(vips_error_buffer());
  std::string out(static_cast<const char*>(buf), len);
  g_free(buf);
  return out;
}
}  // namespace

// Each of these four builders differs only in the libvips saver its lambda calls. The option list
// is ended by nullptr.
std::string Jpeg(int w, int h) {
  return WithVips(w, h, [](VipsImage* i, void** b, size_t* n) {
    return vips_jpegsave_buffer(i, b, n, nullptr);
  });
}
std::string Png(int w, int h) {
  return WithVips(w, h, [](VipsImage* i, void** b, size_t* n) {
    return vips_pngsave_buffer(i, b, n, nullptr);
  });
}
std::string Gif(int w, int h) {
  return WithVips(w, h, [](VipsImage* i, void** b, size_t* n) {
    return vips_gifsave_buffer(i, b, n, nullptr);
  });
}
std::string Tiff(int w, int h) {
  return WithVips(w, h, [](VipsImage* i, void** b, size_t* n) {
    return vips_tiffsave_buffer(i, b, n, nullptr);
  });
}

std::string Bmp(int w, int h) {
  std::string px = Rgb(w, h);
  // Pads each row to a multiple of 4 bytes: w=5 gives 15 bytes of pixels, rounded to 18.
  uint32_t row = (uint32_t(w) * 3 + 3) & ~3u;
  std::string b = "BM";
  // The 54 bytes before the pixels are the 14 written so far plus the 40-byte block that starts at
  // the Put32(b, 40) below.
  Put32(b, 54 + row * h);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, row * h);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  // Rows go out bottom row first, and each pixel is written as blue, green, red from the RGB
  // buffer.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      size_t at = (size_t(y) * w + x) * 3;
      b += px[at + 2];
      b += px[at + 1];
      b += px[at];
    }
    b.append(row - uint32_t(w) * 3, '\0');
  }
  return b;
}

// Builds a PNG with a signature, an IHDR chunk and an empty IEND, but no image data. The size can
// be read, but there are no pixels to decode.
std::string PngHeaderOnly(uint32_t w, uint32_t h) {
  std::string b("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr = "IHDR";
  Put32BE(ihdr, w);
  Put32BE(ihdr, h);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  // 13 is the IHDR payload after its type: two 4-byte sizes plus the 5 bytes appended above.
  Put32BE(b, 13);
  b += ihdr;
  // The chunk CRC covers the type and the data, not the length.
  Put32BE(b, Crc(ihdr));
  Put32BE(b, 0);
  b += "IEND";
  Put32BE(b, Crc("IEND"));
  return b;
}

// Builds a GIF with a screen size, a two-colour table and one image block at 0,0 of the same size,
// carrying no pixel data.
std::string GifHeaderOnly(uint16_t w, uint16_t h) {
  std::string b = "GIF89a";
  Put16(b, w);
  Put16(b, h);
  b += std::string("\x80\0\0", 3);            // a table of two colours follows
  b += std::string("\0\0\0\xff\xff\xff", 6);  // black, white
  b += ',';
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, w);
  Put16(b, h);
  b += std::string("\0\x02\0;", 4);  // no local table, LZW size 2, no data, end
  return b;
}

// The libzip source is kept with zip_source_keep so it outlives zip_close, which writes the
// finished archive into it. The archive is then read back from the source. Names ending in '/'
// become folder entries with the slash removed and their data ignored. compress chooses deflate or
// store for each file.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries, bool compress) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : entries) {
    if (!name.empty() && name.back() == '/') {
      zip_dir_add(z, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // With freep 0, libzip reads the caller's bytes in place, so entries must stay alive until
    // zip_close; they do, since they live until Zip returns.
    zip_source_t* fs = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t idx = zip_file_add(z, name.c_str(), fs, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx),
                             compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip");
  // Reads the archive size by seeking to the end, then reads it all from the start.
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::string out(static_cast<size_t>(size), '\0');
  zip_source_read(src, out.data(), out.size());
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

// Puts each string in a paragraph as is, without XML escaping. The first paragraph of page2 starts
// with a page-break run, so an empty page2 yields a single page.
std::string Docx(const std::vector<std::string>& page1, const std::vector<std::string>& page2) {
  std::string body;
  auto para = [&body](const std::string& text, bool breakBefore) {
    body += "<w:p>";
    if (breakBefore) body += "<w:r><w:br w:type=\"page\"/></w:r>";
    body += "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
  };
  for (const auto& p : page1) para(p, false);
  for (size_t i = 0; i < page2.size(); ++i) para(page2[i], i == 0);
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body>" +
      body + "</w:body></w:document>";
  return Zip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", doc}});
}

// The document part is unpacked zero bytes, so its unpacked size is exactly that count.
std::string DocxBomb(size_t unpacked) {
  return Zip(
      {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", std::string(unpacked, '\0')}});
}

// Column 2 holds the number r*100. Every other cell holds a shared string "R<r>C<c>", indexed in
// the order it is written. For cols=3 and rows=1: A1 is string 0 "R1C1", B1 is 100, C1 is string 1
// "R1C3". Column letters are a single character, so cols must not exceed 26.
std::string Xlsx(int cols, int rows) {
  std::string strings, sheet;
  int count = 0;
  for (int r = 1; r <= rows; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 1; c <= cols; ++c) {
      std::string ref = std::string(1, char('A' + c - 1)) + std::to_string(r);
      if (c == 2) {
        sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(r * 100) + "</v></c>";
      } else {
        strings += "<si><t>R" + std::to_string(r) + "C" + std::to_string(c) + "</t></si>";
        sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(count++) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  return Zip(
      {{"[Content_Types].xml", "<Types/>"},
       {"xl/workbook.xml", "<workbook " + ns +
                               " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                               "relationships\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
                               "r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
       {"xl/sharedStrings.xml", "<sst " + ns + ">" + strings + "</sst>"},
       {"xl/worksheets/sheet1.xml",
        "<worksheet " + ns + "><sheetData>" + sheet + "</sheetData></worksheet>"}});
}

// ---- xls: BIFF8 records in the "Workbook" stream of a compound file
namespace {
// Each record is a 16-bit type, a 16-bit length and the data. Data longer than 65535 bytes would
// have its length cut.
void Record(std::string& s, uint16_t type, const std::string& data) {
  Put16(s, type);
  Put16(s, uint16_t(data.size()));
  s += data;
}
std::string Bof(uint16_t kind) {
  std::string d;
  Put16(d, 0x0600);
  Put16(d, kind);
  Put16(d, 0x0DBB);
  Put16(d, 0x07CC);
  Put32(d, 0);
  Put32(d, 6);
  return d;
}
// Lays out a 512-byte header, then the FAT in sector 0, the directory in sector 1, and the stream
// from sector 2, padded to whole sectors. A 1000-byte stream becomes 1024 bytes, which is 2
// sectors.
std::string CompoundFile(const std::string& stream) {
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFat = 0xFFFFFFFD;
  std::string data = stream;
  data.resize((data.size() + 511) / 512 * 512, '\0');
  uint32_t sectors = uint32_t(data.size() / 512);
  std::string header(512, '\0');
  std::memcpy(header.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header[24] = 0x3E;
  header[26] = 0x03;
  header[28] = char(0xFE);
  header[29] = char(0xFF);
  header[30] = 0x09;
  header[32] = 0x06;
  Set32(header, 44, 1);  // one FAT sector
  Set32(header, 48, 1);  // the directory in sector 1
  Set32(header, 56, 4096);
  Set32(header, 60, kEnd);
  Set32(header, 68, kEnd);
  Set32(header, 76, 0);  // the FAT in sector 0
  for (size_t at = 80; at < 512; at += 4) Set32(header, at, kFree);
  std::string fat;
  Put32(fat, kFat);
  Put32(fat, kEnd);
  // Chains the stream's sectors. With 2 sectors, FAT slot 2 holds 3 and slot 3 holds end; slots 0
  // and 1 mark the FAT sector and the one-sector directory.
  for (uint32_t i = 0; i < sectors; ++i) Put32(fat, i + 1 < sectors ? 2 + i + 1 : kEnd);
  // Fills the rest of the FAT sector with 0xFF bytes, which equals kFree in every unused slot.
  fat.resize(512, char(0xFF));
  // Each entry holds its name in UTF-16 with a terminator, the byte count of that name at offset
  // 64, and child, start and size at offsets 76, 116 and 120 in a 128-byte slot.
  auto entry = [](const std::string& name, uint8_t type, uint32_t child, uint32_t start,
                  uint32_t size) {
    std::string e = Utf16(name);
    e += std::string(2, '\0');
    size_t nameBytes = e.size();
    e.resize(128, '\0');
    e[64] = char(nameBytes);
    e[66] = char(type);
    e[67] = 1;
    Set32(e, 68, 0xFFFFFFFF);
    Set32(e, 72, 0xFFFFFFFF);
    Set32(e, 76, child);
    Set32(e, 116, start);
    Set32(e, 120, size);
    return e;
  };
  // The root's child is entry 1, the Workbook stream. It starts at sector 2 and records the
  // stream's unpadded size.
  std::string dir = entry("Root Entry", 5, 1, kEnd, 0) +
                    entry("Workbook", 2, 0xFFFFFFFF, 2, uint32_t(stream.size()));
  std::string empty(128, '\0');
  Set32(empty, 68, 0xFFFFFFFF);
  Set32(empty, 72, 0xFFFFFFFF);
  Set32(empty, 76, 0xFFFFFFFF);
  // Two blank entries bring the directory to 4 × 128 = 512 bytes, one full sector.
  dir += empty + empty;
  return header + fat + dir + data;
}
}  // namespace

// Uses the same cell contents as Xlsx with 0-based row and column numbers. Column index 1 stores
// (r+1)*100 as the 8 raw bytes of a host-order double. Every other cell stores a string into the
// string table and its index in that table.
std::string Xls(int cols, int rows) {
  std::string sst, cells;
  uint32_t count = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      std::string d;
      Put16(d, r);
      Put16(d, c);
      Put16(d, 0);
      if (c == 1) {
        double v = (r + 1) * 100.0;
        d.append(reinterpret_cast<const char*>(&v), 8);
        Record(cells, 0x0203, d);
      } else {
        std::string text = "R" + std::to_string(r + 1) + "C" + std::to_string(c + 1);
        // Each string is a 16-bit length, a zero flag byte, then its one-byte characters.
        Put16(sst, uint16_t(text.size()));
        sst += '\0';
        sst += text;
        Put32(d, count++);
        Record(cells, 0x00FD, d);
      }
    }
  std::string sstRecord;
  Put32(sstRecord, count);
  Put32(sstRecord, count);
  sstRecord += sst;
  if (sstRecord.size() > 8224) throw std::runtime_error("SST too large for one record");
  std::string globals;
  Record(globals, 0x0809, Bof(0x0005));
  Record(globals, 0x0042, std::string("\xB0\x04", 2));                          // code page: UTF-16
  // The 40 filler records take 40 × (4 + 112) = 4640 bytes.
  for (int i = 0; i < 40; ++i) Record(globals, 0x005C, std::string(112, ' '));  // room: >= 4096
  std::string sheetName = "Sheet1";
  // Its first four bytes are patched by the Set32 at the end, once the position of the sheet is
  // known.
  std::string bound;
  Put32(bound, 0);  // set below
  bound += '\0';
  bound += '\0';
  bound += char(sheetName.size());
  bound += '\0';
  bound += sheetName;
  // The +4 skips the record's type and length, so boundAt lands on the data's first byte.
  size_t boundAt = globals.size() + 4;
  Record(globals, 0x0085, bound);
  Record(globals, 0x00FC, sstRecord);
  Record(globals, 0x000A, "");
  std::string sheet;
  Record(sheet, 0x0809, Bof(0x0010));
  std::string dim;
  Put32(dim, 0);
  Put32(dim, rows);
  Put16(dim, 0);
  Put16(dim, cols);
  Put16(dim, 0);
  Record(sheet, 0x0200, dim);
  sheet += cells;
  Record(sheet, 0x000A, "");
  // At this point globals.size() is exactly where the sheet begins within globals + sheet.
  Set32(globals, boundAt, uint32_t(globals.size()));
  return CompoundFile(globals + sheet);
}

// ---- rar 5
namespace {
// Writes 7 bits per byte, low group first, and sets the high bit while more groups follow: 300
// becomes AC 02.
void Vint(std::string& b, uint64_t v) {
  do {
    uint8_t byte = v & 0x7f;
    v >>= 7;
    if (v) byte |= 0x80;
    b += char(byte);
  } while (v);
}
// A 4-byte little-endian CRC-32 of the size field and the fields comes before the header it
// covers.
std::string RarHeader(const std::string& fields) {
  std::string size;
  Vint(size, fields.size());
  std::string body = size + fields;
  std::string out;
  Put32(out, Crc(body));
  return out + body;
}
}  // namespace

// Lays out the signature, a main header, one file header per entry followed by its stored data,
// and an end header. Folder names lose their trailing '/' and carry no data or CRC.
std::string Rar(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string b("Rar!\x1a\x07\x01\x00", 8);
  std::string main;
  Vint(main, 1);  // main archive header
  Vint(main, 0);
  Vint(main, 0);
  b += RarHeader(main);
  for (const auto& [path, data] : entries) {
    bool folder = !path.empty() && path.back() == '/';
    std::string name = folder ? path.substr(0, path.size() - 1) : path;
    std::string f;
    Vint(f, 2);    // file header
    Vint(f, 0x2);  // with a data area (empty for a folder)
    Vint(f, folder ? 0 : data.size());
    Vint(f, folder ? 0x1 | 0x2 : 0x2 | 0x4);  // directory / time / CRC
    Vint(f, folder ? 0 : data.size());
    Vint(f, folder ? 0x10 : 0x20);  // attributes
    Put32(f, 1700000000);           // modification time
    if (!folder) Put32(f, Crc(data));
    Vint(f, 0);  // stored
    Vint(f, 0);  // Windows
    Vint(f, name.size());
    f += name;
    b += RarHeader(f);
    if (!folder) b += data;
  }
  std::string end;
  Vint(end, 5);
  Vint(end, 0);
  Vint(end, 0);
  b += RarHeader(end);
  return b;
}

// Writes only n local entry headers with names f0000000, f0000001 and so on, each with no data.
// There is no central directory. Each entry takes 30 + 8 = 38 bytes while i stays under 10^7,
// which fits the 40 reserved per entry.
std::string ZipOfManyEntries(size_t n) {
  std::string b;
  b.reserve(n * 40);
  char name[16];
  for (size_t i = 0; i < n; ++i) {
    int len = std::snprintf(name, sizeof name, "f%07zu", i);
    b += std::string("PK\x03\x04", 4);
    Put16(b, 20);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 0x21);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put16(b, uint16_t(len));
    Put16(b, 0);
    b.append(name, size_t(len));
  }
  return b;
}

// ---- a Windows program: headers, one ".rsrc" section with the resource tree
std::string ExeIconImage() {
  // Builds the icon from a PNG signature followed by plain text rather than real pixels, so tests
  // can compare the extracted icon bytes directly.
  std::string image = std::string("\x89PNG\r\n\x1a\n", 8) + "fake icon pixels";
  return image;
}

namespace {
// Writes a 6-byte header, then the UTF-16 key with its terminator, padded to 4 bytes, then the
// value, with each child padded to 4. The total length, value length and type are filled into the
// header last, each cut to 16 bits.
std::string VersionBlock(const std::string& key, const std::string& value, uint16_t valueLength,
                         uint16_t type, const std::vector<std::string>& children) {
  std::string b(6, '\0');
  b += Utf16(key) + std::string(2, '\0');
  b.resize((b.size() + 3) & ~size_t(3), '\0');
  b += value;
  for (const auto& c : children) {
    b.resize((b.size() + 3) & ~size_t(3), '\0');
    b += c;
  }
  b[0] = char(b.size() & 0xff);
  b[1] = char(b.size() >> 8);
  b[2] = char(valueLength & 0xff);
  b[3] = char(valueLength >> 8);
  b[4] = char(type);
  return b;
}
// valueLength counts UTF-16 characters including the terminator, so "1.0" gives 4.
std::string VersionString(const std::string& key, const std::string& value) {
  return VersionBlock(key, Utf16(value) + std::string(2, '\0'), uint16_t(value.size() + 1), 1, {});
}
}  // namespace

std::string Exe(const TExeSpec& spec) {
  // The resources: (type, id, data).
  std::vector<std::string> strings;
  // Only non-empty fields get string entries, so an empty spec still yields a version block with
  // no strings.
  if (!spec.FileVersion.empty()) strings.push_back(VersionString("FileVersion", spec.FileVersion));
  if (!spec.Description.empty())
    strings.push_back(VersionString("FileDescription", spec.Description));
  if (!spec.Copyright.empty()) strings.push_back(VersionString("LegalCopyright", spec.Copyright));
  std::string fixed;
  Put32(fixed, 0xFEEF04BD);
  fixed.resize(52, '\0');
  std::string version = VersionBlock(
      "VS_VERSION_INFO", fixed, 52, 0,
      {VersionBlock("StringFileInfo", "", 0, 1, {VersionBlock("040904b0", "", 0, 1, strings)})});
  std::string image = ExeIconImage();
  std::string group;
  Put16(group, 0);
  Put16(group, 1);
  Put16(group, 1);
  group += std::string("\x10\x10\x00\x00", 4);
  Put16(group, 1);
  Put16(group, 32);
  Put32(group, uint32_t(image.size()));
  Put16(group, 1);
  struct TRes {
    uint32_t Type;
    std::string Data;
  };
  std::vector<TRes> res;
  // The icon and its group exist only when spec.Icon is set; the version resource is always
  // present.
  if (spec.Icon) res.push_back({3, image});
  if (spec.Icon) res.push_back({14, group});
  res.push_back({16, version});

  const uint32_t kRva = 0x1000;
  size_t n = res.size();
  // Layout: root dir, n name dirs, n language dirs, n data entries, the data.
  size_t rootSize = 16 + 8 * n, dirSize = 16 + 8;
  size_t nameAt = rootSize, langAt = nameAt + n * dirSize, entryAt = langAt + n * dirSize;
  size_t dataAt = entryAt + n * 16;
  std::string rsrc;
  auto dirHeader = [&rsrc](uint16_t ids) {
    rsrc += std::string(12, '\0');
    Put16(rsrc, 0);
    Put16(rsrc, ids);
  };
  dirHeader(uint16_t(n));
  for (size_t i = 0; i < n; ++i) {
    Put32(rsrc, res[i].Type);
    // The high bit marks the offset as pointing at a subdirectory.
    Put32(rsrc, 0x80000000u | uint32_t(nameAt + i * dirSize));
  }
  for (size_t i = 0; i < n; ++i) {
    dirHeader(1);
    Put32(rsrc, 1);
    // A looping table: the name level points back at the root.
    Put32(rsrc, 0x80000000u | uint32_t(spec.LoopNames ? 0 : langAt + i * dirSize));
  }
  for (size_t i = 0; i < n; ++i) {
    dirHeader(1);
    Put32(rsrc, 0x409);
    // This offset has no high bit, so it points at a data entry rather than a directory.
    Put32(rsrc, uint32_t(entryAt + i * 16));
  }
  size_t at = dataAt;
  std::string blobs;
  for (size_t i = 0; i < n; ++i) {
    // Each data entry gives its address as the section's RVA plus its offset in the section. Blobs
    // are padded to 8 bytes, so the next one starts aligned.
    Put32(rsrc, uint32_t(kRva + at));
    Put32(rsrc, uint32_t(res[i].Data.size()));
    Put32(rsrc, 0);
    Put32(rsrc, 0);
    blobs += res[i].Data;
    blobs.resize((blobs.size() + 7) & ~size_t(7), '\0');
    at = dataAt + blobs.size();
  }
  rsrc += blobs;
  uint32_t rawSize = uint32_t((rsrc.size() + 511) & ~size_t(511));

  // The DOS header is 0x40 bytes and stores 0x40 at offset 0x3C, so the PE signature follows it
  // directly.
  std::string b(0x40, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Set32(b, 0x3C, 0x40);
  b += std::string("PE\0\0", 4);
  Put16(b, 0x14c);
  Put16(b, 1);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put16(b, 224);
  Put16(b, 0x0102);
  std::string opt(224, '\0');
  opt[0] = 0x0b;
  opt[1] = 0x01;
  Set32(opt, 92, 16);
  // 96 + 16 is the third 8-byte data directory entry; it receives the section's RVA and size.
  Set32(opt, 96 + 16, kRva);
  Set32(opt, 96 + 20, uint32_t(rsrc.size()));
  b += opt;
  std::string section(40, '\0');
  std::memcpy(section.data(), ".rsrc", 5);
  Set32(section, 8, uint32_t(rsrc.size()));
  Set32(section, 12, kRva);
  Set32(section, 16, rawSize);
  // The raw data sits at file offset 0x200, which is where the headers are padded to by the resize
  // below.
  Set32(section, 20, 0x200);
  b += section;
  b.resize(0x200, '\0');
  rsrc.resize(rawSize, '\0');
  return b + rsrc;
}

// ---- music
namespace {
// Returns eight 417-byte frames, 3336 bytes in all, each made of the 4-byte header followed by
// zeros.
std::string MpegFrames() {
  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417-byte frames.
  std::string frames;
  for (int i = 0; i < 8; ++i) {
    std::string f("\xFF\xFB\x90\x00", 4);
    f.resize(417, '\0');
    frames += f;
  }
  return frames;
}
// Truncates or zero-pads the string to exactly n bytes.
std::string Field(const std::string& s, size_t n) {
  std::string f = s.substr(0, n);
  f.resize(n, '\0');
  return f;
}
}  // namespace

std::string Mp3WithId3v1(const std::string& title, const std::string& artist,
                         const std::string& album, const std::string& year) {
  // The tag appended after the audio is 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes.
  return MpegFrames() + "TAG" + Field(title, 30) + Field(artist, 30) + Field(album, 30) +
         Field(year, 4) + Field("", 30) + std::string(1, '\xff');
}

std::string Mp3WithId3v2(const std::string& title, const std::string& artist,
                         const std::string& album, const std::string& year) {
  std::string frames;
  // Each frame is an id, a big-endian size that counts the text plus the encoding byte, two flag
  // bytes, then the encoding byte and the text.
  auto frame = [&frames](const char* id, const std::string& text) {
    frames += id;
    Put32BE(frames, uint32_t(text.size() + 1));
    frames += std::string(2, '\0');
    frames += '\0';  // Latin-1
    frames += text;
  };
  frame("TIT2", title);
  frame("TPE1", artist);
  frame("TALB", album);
  frame("TYER", year);
  std::string tag("ID3\x03\x00\x00", 6);
  uint32_t size = uint32_t(frames.size());
  // The size is split into four 7-bit groups with the high bit clear in each byte, so 200 becomes
  // 00 00 01 48. Sizes of 2^28 bytes or more would lose bits.
  tag += char(size >> 21 & 0x7f);
  tag += char(size >> 14 & 0x7f);
  tag += char(size >> 7 & 0x7f);
  tag += char(size & 0x7f);
  return tag + frames + MpegFrames();
}

// Returns the audio frames alone, with no ID3 tag of either kind.
std::string Mp3WithoutTags() {
  return MpegFrames();
}
}  // namespace PreviewFixtures
