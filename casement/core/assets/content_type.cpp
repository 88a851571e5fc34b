/*
 * Chooses a MIME type for a file from its contents and, when these match no signature, from its
 * path. content_type_for asks sniff_content_type, which walks the binary signature table and then
 * hands over to the text checks for shell scripts, HTML and XML; the extension table comes last.
 * The tables are constant and the functions keep no state, so calls may run on several threads at
 * once. The returned views point at string literals, so they stay valid after the path and the
 * bytes are gone.
 */
#include "core/assets/content_type.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace casement {
namespace {

using namespace std::string_view_literals;

// Bytes expected at an offset; a signature may need two of them.
struct Part {
  std::size_t offset = 0;
  // Table entries use sv literals because some signatures contain zero bytes, where a view made
  // from a plain C string would end early.
  std::string_view bytes;
};

// An entry that needs one part leaves `second` as {}: offset 0 and no bytes, which has_at accepts
// for any input. "RIFF" at 0 shows the need for two, as WebP, WAVE and AVI share it and differ
// only in the four bytes at offset 8.
struct Signature {
  std::string_view type;
  Part first;
  Part second;
};

// First match wins, so the more specific entries come before the ones they refine.
constexpr Signature signatures[] = {
    {"image/png", {0, "\x89PNG\r\n\x1A\n"sv}, {}},
    {"image/jpeg", {0, "\xFF\xD8\xFF"sv}, {}},
    {"image/gif", {0, "GIF87a"sv}, {}},
    {"image/gif", {0, "GIF89a"sv}, {}},
    {"image/webp", {0, "RIFF"sv}, {8, "WEBP"sv}},
    {"image/bmp", {0, "BM"sv}, {6, "\0\0\0\0"sv}},
    {"image/tiff", {0, "II*\0"sv}, {}},
    {"image/tiff", {0, "MM\0*"sv}, {}},
    {"image/vnd.microsoft.icon", {0, "\0\0\1\0"sv}, {}},
    {"image/vnd.adobe.photoshop", {0, "8BPS"sv}, {}},
    {"image/jxl", {0, "\0\0\0\x0CJXL \r\n\x87\n"sv}, {}},
    {"image/jxl", {0, "\xFF\x0A"sv}, {}},
    {"image/avif", {4, "ftypavif"sv}, {}},
    {"image/heic", {4, "ftypheic"sv}, {}},
    {"image/heic", {4, "ftypheix"sv}, {}},
    {"image/heif", {4, "ftypmif1"sv}, {}},

    {"audio/amr", {0, "#!AMR"sv}, {}},
    {"audio/mpeg", {0, "ID3"sv}, {}},
    {"audio/mpeg", {0, "\xFF\xFB"sv}, {}},
    {"audio/mpeg", {0, "\xFF\xF3"sv}, {}},
    {"audio/mpeg", {0, "\xFF\xF2"sv}, {}},
    {"audio/ogg", {0, "OggS"sv}, {}},
    {"audio/x-flac", {0, "fLaC"sv}, {}},
    {"audio/x-wav", {0, "RIFF"sv}, {8, "WAVE"sv}},
    {"audio/x-aiff", {0, "FORM"sv}, {8, "AIFF"sv}},
    {"audio/midi", {0, "MThd"sv}, {}},
    {"audio/x-m4a", {4, "ftypM4A "sv}, {}},

    {"video/mp4", {4, "ftypisom"sv}, {}},
    {"video/mp4", {4, "ftypiso2"sv}, {}},
    {"video/mp4", {4, "ftypmp41"sv}, {}},
    {"video/mp4", {4, "ftypmp42"sv}, {}},
    {"video/mp4", {4, "ftypavc1"sv}, {}},
    {"video/mp4", {4, "ftypdash"sv}, {}},
    {"video/x-m4v", {4, "ftypM4V "sv}, {}},
    {"video/quicktime", {4, "ftypqt  "sv}, {}},
    {"video/3gpp", {4, "ftyp3gp"sv}, {}},
    {"video/x-msvideo", {0, "RIFF"sv}, {8, "AVI "sv}},
    {"video/x-flv", {0, "FLV\x01"sv}, {}},
    {"video/mpeg", {0, "\0\0\1\xBA"sv}, {}},
    {"video/mpeg", {0, "\0\0\1\xB3"sv}, {}},
    {"video/x-matroska", {0, "\x1A\x45\xDF\xA3"sv}, {}},

    {"application/epub+zip", {0, "PK\3\4"sv}, {30, "mimetypeapplication/epub+zip"sv}},
    {"application/zip", {0, "PK\3\4"sv}, {}},
    {"application/zip", {0, "PK\5\6"sv}, {}},
    {"application/zip", {0, "PK\7\x08"sv}, {}},
    {"application/gzip", {0, "\x1F\x8B"sv}, {}},
    {"application/x-compress", {0, "\x1F\x9D"sv}, {}},
    {"application/x-bzip2", {0, "BZh"sv}, {}},
    {"application/x-xz", {0, "\xFD\x37zXZ\0"sv}, {}},
    {"application/x-7z-compressed", {0, "7z\xBC\xAF\x27\x1C"sv}, {}},
    {"application/vnd.rar", {0, "Rar!\x1A\x07"sv}, {}},
    {"application/zstd", {0, "\x28\xB5\x2F\xFD"sv}, {}},
    {"application/x-lzip", {0, "LZIP"sv}, {}},
    {"application/vnd.ms-cab-compressed", {0, "MSCF"sv}, {}},
    {"application/x-rpm", {0, "\xED\xAB\xEE\xDB"sv}, {}},
    {"application/vnd.debian.binary-package", {0, "!<arch>\ndebian"sv}, {}},
    {"application/x-tar", {257, "ustar"sv}, {}},

    {"font/woff", {0, "wOFF"sv}, {}},
    {"font/woff2", {0, "wOF2"sv}, {}},
    {"font/ttf", {0, "\0\1\0\0\0"sv}, {}},
    {"font/otf", {0, "OTTO"sv}, {}},
    {"font/collection", {0, "ttcf"sv}, {}},

    {"application/pdf", {0, "%PDF-"sv}, {}},
    {"application/postscript", {0, "%!PS"sv}, {}},
    {"application/rtf", {0, "{\\rtf"sv}, {}},
    {"application/x-ole-storage", {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}, {}},
    {"application/vnd.sqlite3", {0, "SQLite format 3\0"sv}, {}},

    {"application/x-executable", {0, "\x7F\x45LF"sv}, {}},
    {"application/vnd.microsoft.portable-executable", {0, "MZ"sv}, {}},
    {"application/x-mach-binary", {0, "\xFE\xED\xFA\xCE"sv}, {}},
    {"application/x-mach-binary", {0, "\xFE\xED\xFA\xCF"sv}, {}},
    {"application/x-mach-binary", {0, "\xCE\xFA\xED\xFE"sv}, {}},
    {"application/x-mach-binary", {0, "\xCF\xFA\xED\xFE"sv}, {}},
    {"application/wasm", {0, "\0asm"sv}, {}},
    {"application/vnd.android.dex", {0, "dex\n"sv}, {}},
};

// The HTML signatures; letters match either case and the byte after each must be a space or
// ">". A missing byte (end of data) is no match.
// clang-format off
constexpr std::array<std::string_view, 17> html_tags = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
    "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
// clang-format on

bool has_at(std::span<const unsigned char> bytes, const Part& part) {
  // The offset is tested first because the unsigned subtraction would otherwise wrap. A 100-byte
  // file fails the tar entry on 257 > 100; a 10-byte file has 2 bytes left at offset 8, too few
  // for "WEBP".
  if (part.offset > bytes.size() || bytes.size() - part.offset < part.bytes.size()) return false;
  // Compared as unsigned char, because where char is signed '\xFF' is -1 and would not equal the
  // byte 255.
  return std::equal(
      part.bytes.begin(), part.bytes.end(), bytes.begin() + part.offset,
      [](char want, unsigned char have) { return static_cast<unsigned char>(want) == have; });
}

// WebM is Matroska whose EBML header names the document type "webm"; the header is short.
bool is_webm(std::span<const unsigned char> bytes) {
  // The cap keeps the search from running through a whole video, and the minimum is needed because
  // first() must not ask for more bytes than there are.
  const auto header = bytes.first(std::min<std::size_t>(bytes.size(), 64));
  constexpr std::string_view doc_type = "\x42\x82\x84webm";
  return std::search(header.begin(), header.end(), doc_type.begin(), doc_type.end(),
                     [](unsigned char have, char want) {
                       return have == static_cast<unsigned char>(want);
                     }) != header.end();
}

bool is_whitespace(unsigned char byte) {
  return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == ' ';
}

unsigned char ascii_upper(unsigned char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// `tag` must be in upper case, since only the text is folded before the comparison.
bool starts_with_tag(std::span<const unsigned char> text, std::string_view tag) {
  // Equal sizes fail too: the byte after the tag has to exist for the read below the loop.
  if (text.size() <= tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i)
    if (ascii_upper(text[i]) != static_cast<unsigned char>(tag[i])) return false;
  // The closing byte keeps short tags from matching longer ones: "<body>" fails "<B" because "o"
  // follows, and matches "<BODY" later in the list.
  const unsigned char end = text[tag.size()];
  return end == ' ' || end == '>';
}

std::optional<std::string_view> sniff_text(std::span<const unsigned char> bytes) {
  // Checked before whitespace is skipped, so "#!" counts only at the very start of the file.
  if (has_at(bytes, {0, "#!"sv})) return "text/x-shellscript";
  // For empty or all-blank input `start` is the end, `text` is empty and no check below matches.
  const auto start = std::find_if_not(bytes.begin(), bytes.end(), is_whitespace);
  const auto text = bytes.subspan(static_cast<std::size_t>(start - bytes.begin()));
  for (std::string_view tag : html_tags)
    if (starts_with_tag(text, tag)) return "text/html";
  // Unlike the HTML tags, this is matched in lower case only and with no condition on the byte
  // that follows.
  if (has_at(text, {0, "<?xml"sv})) return "text/xml";
  return std::nullopt;
}

// Names are compared exactly, without the dot and in lower case, so "A.CSS" finds no entry and
// gets the default type.
constexpr std::pair<std::string_view, std::string_view> extension_types[] = {
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

std::string_view type_of_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  // Only the part after the last dot counts: "app.min.js" gives "js". A path without a dot is
  // looked up whole, so "about" finds nothing and becomes HTML, which suits a page address served
  // through the ".html" fallback.
  const auto extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [name, type] : extension_types)
    if (name == extension) return type;
  return "text/html";
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const unsigned char> bytes) {
  for (const Signature& signature : signatures) {
    // An entry counts only when both parts match; otherwise the walk goes on, so a RIFF file that
    // is not WebP can still reach the WAVE and AVI entries.
    if (!has_at(bytes, signature.first) || !has_at(bytes, signature.second)) continue;
    // Both formats share the Matroska signature, so the table alone cannot separate them.
    if (signature.type == "video/x-matroska" && is_webm(bytes)) return "video/webm";
    return signature.type;
  }
  return sniff_text(bytes);
}

std::string_view content_type_for(std::string_view path, std::span<const unsigned char> bytes) {
  // SVG is text, and sniffing would report one that opens with "<?xml" as text/xml, or one that
  // opens with "<!-- " as text/html.
  if (!path.ends_with(".svg")) {
    // Contents win over the name: a PNG stored as "logo.bin" is served as image/png, not
    // application/octet-stream.
    if (auto sniffed = sniff_content_type(bytes)) return *sniffed;
  }
  return type_of_extension(path);
}

}  // namespace casement
