// Word and Excel previews without the office programs: a "docx" or "xlsx"
// is a zip of XML parts, read with libzip and pugixml; an "xls" is read by
// libfreexl. A package is checked before it is opened (entry count and
// central directory size from its end record), every part is unpacked into
// a buffer of bounded size, and the XML is walked without recursion, so
// neither a zip bomb nor a deeply nested document costs more than the bounds.
#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <pugixml.hpp>

#include "core/Utf8.h"
#include "platform/System.h"
#include "preview/PreviewMakers.h"

namespace {
constexpr uint32_t kMaxCentralDirectory = 16u << 20;

uint32_t U16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
uint32_t U32(const std::string& b, size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

// The end record of a zip names how many entries it has and how large its
// central directory is; both are checked before libzip reads the directory.
bool PackageWithinBounds(TPreviewSource& src) {
  int64_t tail = std::min<int64_t>(src.Size(), 22 + 65535);
  std::string b;
  if (tail < 22 || !src.ReadAt(src.Size() - tail, static_cast<size_t>(tail), b)) return false;
  for (size_t at = b.size() - 22 + 1; at-- > 0;) {
    if (b.compare(at, 4, "PK\x05\x06") != 0) continue;
    uint32_t entries = U16(b, at + 10), cdSize = U32(b, at + 12);
    return entries > 0 && entries <= PreviewMaker::kMaxPackageEntries &&
           cdSize <= kMaxCentralDirectory;
  }
  return false;
}

struct TZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

class TPackage {
 public:
  TPackage(TPreviewSource& src, const TPreviewBudget& budget) : src_(src), budget_(budget) {}
  bool Open();
  // The unpacked part, at most kMaxXmlBytes; false when missing or larger.
  bool Part(const std::string& name, std::string& out);

 private:
  TPreviewSource& src_;
  const TPreviewBudget& budget_;
  std::string memory_;  // a source in memory (tests)
  TZip zip_;
};

bool TPackage::Open() {
  if (!PackageWithinBounds(src_)) return false;
  int error = 0;
  std::string name = src_.OpenName();
  if (!name.empty()) {
    zip_.reset(zip_open(name.c_str(), ZIP_RDONLY, &error));
    return zip_ != nullptr;
  }
  if (!src_.ReadAll(PreviewMaker::kMaxXmlBytes, memory_)) return false;
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* source = zip_source_buffer_create(memory_.data(), memory_.size(), 0, &ze);
  if (source) zip_.reset(zip_open_from_source(source, ZIP_RDONLY, &ze));
  if (source && !zip_) zip_source_free(source);
  zip_error_fini(&ze);
  return zip_ != nullptr;
}

bool TPackage::Part(const std::string& name, std::string& out) {
  out.clear();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip_.get(), name.c_str(), ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      st.size > PreviewMaker::kMaxXmlBytes)
    return false;
  zip_file_t* f = zip_fopen_index(zip_.get(), st.index, 0);
  if (!f) return false;
  out.resize(static_cast<size_t>(st.size));
  size_t got = 0;
  bool ok = true;
  while (got < out.size()) {
    if (budget_.Expired()) {
      ok = false;
      break;
    }
    zip_int64_t n = zip_fread(f, out.data() + got, std::min<size_t>(out.size() - got, 1 << 16));
    if (n <= 0) {
      ok = false;
      break;
    }
    got += static_cast<size_t>(n);
  }
  zip_fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool ParseXml(const std::string& text, pugi::xml_document& doc) {
  // No DTD processing: entities other than the five predefined ones stay
  // text. A run of blanks alone in an element is text too (" " between words).
  return doc.load_buffer(
      text.data(), text.size(),
      (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_doctype,
      pugi::encoding_utf8);
}

// Visits the nodes below root in document order, without recursion; the
// visitor returns false to stop.
template <class Fn>
void Walk(const pugi::xml_node& root, const TPreviewBudget& budget, Fn&& visit) {
  pugi::xml_node n = root.first_child();
  size_t steps = 0;
  while (n && n != root) {
    if (++steps % 4096 == 0 && budget.Expired()) return;
    if (!visit(n)) return;
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    if (n && n != root) n = n.next_sibling();
  }
}

std::string LocalName(const pugi::xml_node& n) {
  std::string name = n.name();
  size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// ---- docx
std::vector<std::string> DocxParagraphs(TPreviewSource& src, const TPreviewBudget& budget) {
  std::vector<std::string> paragraphs;
  TPackage package(src, budget);
  std::string xml;
  pugi::xml_document doc;
  if (!package.Open() || !package.Part("word/document.xml", xml) || !ParseXml(xml, doc))
    return paragraphs;
  xml.clear();
  size_t total = 0;
  std::string current;
  bool inParagraph = false, pageEnded = false;
  pugi::xml_node paragraph;
  auto flush = [&] {
    if (!current.empty() && total < PreviewMaker::kMaxWordText) {
      total += current.size();
      paragraphs.push_back(std::move(current));
    }
    current.clear();
  };
  Walk(doc, budget, [&](const pugi::xml_node& n) {
    std::string name = LocalName(n);
    if (name == "p") {
      if (inParagraph) flush();
      inParagraph = true;
      paragraph = n;
    } else if (name == "pageBreakBefore" && !paragraphs.empty()) {
      std::string val = n.attribute("w:val").value();
      if (val.empty() || val == "1" || val == "true" || val == "on") pageEnded = true;
    } else if (name == "lastRenderedPageBreak" ||
               (name == "br" && std::string(n.attribute("w:type").value()) == "page")) {
      // A break before any text is the end of an empty page, not of page one.
      if (!paragraphs.empty() || !current.empty()) pageEnded = true;
    } else if (name == "t" && n.parent() && LocalName(n.parent()) == "r") {
      current += n.text().get();
    } else if (name == "tab") {
      current += '\t';
    }
    return !pageEnded && total < PreviewMaker::kMaxWordText;
  });
  flush();
  return paragraphs;
}

// ---- xlsx
// "B12" -> column 1, row 11 (both from 0); false when not a cell reference.
bool CellRef(const std::string& ref, int& col, int& row) {
  size_t i = 0;
  int64_t c = 0, r = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4)
    c = c * 26 + (ref[i++] - 'A' + 1);
  size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && i - digits < 8)
    r = r * 10 + (ref[i++] - '0');
  if (digits == 0 || i == digits || i != ref.size() || c == 0 || r == 0) return false;
  col = static_cast<int>(c - 1);
  row = static_cast<int>(r - 1);
  return true;
}

std::string AllText(const pugi::xml_node& node, const TPreviewBudget& budget) {
  std::string text;
  Walk(node, budget, [&](const pugi::xml_node& n) {
    if (LocalName(n) == "t") text += n.text().get();
    return text.size() < 32768;
  });
  return text;
}

// The first sheet's part name, from the workbook and its relations.
std::string FirstSheetPart(TPackage& package) {
  std::string xml;
  pugi::xml_document workbook, rels;
  if (!package.Part("xl/workbook.xml", xml) || !ParseXml(xml, workbook)) return "";
  std::string id;
  for (auto sheet : workbook.select_nodes("//*[local-name()='sheet']")) {
    for (auto a : sheet.node().attributes())
      if (std::string(a.name()).ends_with(":id")) id = a.value();
    break;
  }
  if (id.empty() || !package.Part("xl/_rels/workbook.xml.rels", xml) || !ParseXml(xml, rels))
    return "";
  for (auto rel : rels.select_nodes("//*[local-name()='Relationship']")) {
    if (id != rel.node().attribute("Id").value()) continue;
    std::string target = rel.node().attribute("Target").value();
    if (target.starts_with("/")) return target.substr(1);
    return "xl/" + target;
  }
  return "";
}

ExcelReply::TRows XlsxRows(TPreviewSource& src, const TPreviewBudget& budget) {
  ExcelReply::TRows rows;
  TPackage package(src, budget);
  if (!package.Open()) return rows;
  std::string part = FirstSheetPart(package);
  if (part.empty()) part = "xl/worksheets/sheet1.xml";
  std::string xml;
  pugi::xml_document sheet, strings;
  if (!package.Part(part, xml) || !ParseXml(xml, sheet)) return rows;
  std::vector<std::string> shared;
  if (package.Part("xl/sharedStrings.xml", xml) && ParseXml(xml, strings)) {
    for (auto si : strings.document_element().children()) {
      if (budget.Expired()) return rows;
      if (LocalName(si) == "si") shared.push_back(AllText(si, budget));
    }
  }
  xml.clear();
  struct TCell {
    int Col, Row;
    std::string Text;
  };
  std::vector<TCell> cells;
  int minCol = INT32_MAX, minRow = INT32_MAX;
  Walk(sheet, budget, [&](const pugi::xml_node& n) {
    if (LocalName(n) != "c") return true;
    int col, row;
    if (!CellRef(n.attribute("r").value(), col, row)) return true;
    std::string type = n.attribute("t").value(), text;
    if (type == "inlineStr") {
      text = AllText(n, budget);
    } else {
      pugi::xml_node v;
      for (auto c : n.children())
        if (LocalName(c) == "v") v = c;
      text = v.text().get();
      if (type == "s") {
        long index = std::strtol(text.c_str(), nullptr, 10);
        text = index >= 0 && static_cast<size_t>(index) < shared.size() ? shared[index] : "";
      } else if (type == "b") {
        text = text == "1" ? "TRUE" : "FALSE";
      }
    }
    if (text.empty()) return true;
    minCol = std::min(minCol, col);
    minRow = std::min(minRow, row);
    // Cells far from the top-left of what is used are never shown.
    if (cells.size() < 100000) cells.push_back({col, row, std::move(text)});
    return true;
  });
  if (cells.empty()) return rows;
  int maxCol = minCol, maxRow = minRow;
  for (const auto& c : cells) {
    maxCol = std::max(maxCol, c.Col);
    maxRow = std::max(maxRow, c.Row);
  }
  int cols = std::min(maxCol - minCol + 1, ExcelReply::kMaxCols);
  int rowCount = std::min(maxRow - minRow + 1, ExcelReply::kMaxRows);
  rows.assign(static_cast<size_t>(rowCount), std::vector<std::string>(static_cast<size_t>(cols)));
  for (auto& c : cells) {
    int r = c.Row - minRow, k = c.Col - minCol;
    if (r < rowCount && k < cols) rows[r][k] = MyUtf8::Repair(c.Text);
  }
  return rows;
}

// ---- xls
std::string XlsCellText(const FreeXL_CellValue& v) {
  char buf[64];
  switch (v.type) {
    case FREEXL_CELL_INT:
      return std::to_string(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
      std::snprintf(buf, sizeof buf, "%.15g", v.value.double_value);
      return buf;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return v.value.text_value ? MyUtf8::Repair(v.value.text_value) : "";
    default:
      return "";
  }
}

}  // namespace

ExcelReply::TRows PreviewMaker::XlsRowsInThisProcess(const std::string& name,
                                                     const TPreviewBudget& budget) {
  ExcelReply::TRows rows;
  const void* handle = nullptr;
  if (freexl_open(name.c_str(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    return rows;
  }
  unsigned int rowCount = 0;
  unsigned short colCount = 0;
  if (freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
      freexl_worksheet_dimensions(handle, &rowCount, &colCount) == FREEXL_OK) {
    // The used range starts at the first row and column holding a value.
    unsigned int firstRow = UINT32_MAX;
    unsigned short firstCol = UINT16_MAX;
    for (unsigned int r = 0; r < rowCount && r < 1000 && !budget.Expired(); ++r)
      for (unsigned short c = 0; c < colCount && c < 256; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL) {
          firstRow = std::min(firstRow, r);
          firstCol = std::min(firstCol, c);
        }
      }
    if (firstRow != UINT32_MAX) {
      unsigned int nRows = std::min<unsigned int>(rowCount - firstRow, ExcelReply::kMaxRows);
      unsigned int nCols = std::min<unsigned int>(colCount - firstCol, ExcelReply::kMaxCols);
      for (unsigned int r = 0; r < nRows; ++r) {
        std::vector<std::string> row;
        for (unsigned int c = 0; c < nCols; ++c) {
          FreeXL_CellValue v;
          bool ok =
              freexl_get_cell_value(handle, firstRow + r, static_cast<unsigned short>(firstCol + c),
                                    &v) == FREEXL_OK;
          row.push_back(ok ? XlsCellText(v) : "");
        }
        rows.push_back(std::move(row));
      }
    }
  }
  freexl_close(handle);
  return rows;
}
namespace {
// libfreexl fails on some damaged files in ways that corrupt memory (found
// by fuzzing), so it reads in a helper program of its own: a bad file ends
// the helper, and the preview is an empty sheet.
ExcelReply::TRows XlsRows(TPreviewSource& src, const TPreviewBudget& budget) {
  std::string name = src.OpenName();
  if (name.empty() || src.Size() > PreviewMaker::kMaxXlsBytes) return {};
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(budget.Deadline() -
                                                                    TPreviewBudget::Clock::now());
  std::string text;
  if (left.count() <= 0 ||
      !platform::RunHelper(PreviewMaker::kReaderProgram, {"xls", std::to_string(left.count())},
                           name, int(left.count()), 1u << 20, text))
    return {};
  return ExcelReply::Parse(text).Rows;
}
}  // namespace

namespace PreviewMaker {
std::vector<std::string> WordParagraphs(TPreviewSource& src, const std::string& ext,
                                        const TPreviewBudget& budget) {
  if (ext == "docx") return DocxParagraphs(src, budget);
  // The binary "doc" format has no maintained reader in Debian that takes
  // its text out without running a program: it previews as an empty text.
  return {};
}

ExcelReply::TRows ExcelRows(TPreviewSource& src, const std::string& ext,
                            const TPreviewBudget& budget) {
  if (ext == "xlsx") return XlsxRows(src, budget);
  if (ext == "xls") return XlsRows(src, budget);
  return {};
}
}  // namespace PreviewMaker
