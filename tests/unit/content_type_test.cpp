/*
 * Checks how a content type is chosen for an asset, first from the leading bytes alone and then
 * from path and bytes together. The sniffer tables pair inputs that must match with near misses
 * that must not, so they fix the edges of each signature. The last table fixes the order of the
 * rules: the .svg name, then a signature, then the extension, then HTML as the fallback.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "core/assets/content_type.hpp"

namespace casement {
namespace {

using namespace std::string_view_literals;

// The span borrows the characters without copying, so the text must outlive it. Its length comes
// from the view, not from a terminator, which lets samples contain zero bytes.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::optional<std::string_view> sniff(std::string_view text) {
  return sniff_content_type(bytes_of(text));
}

TEST(Sniffer, RecognisesTheHtmlSignaturesAfterWhitespaceInAnyCase) {
  // The short comment "<!-->" counts because "<!--" is directly followed by the closing bracket.
  // The last two rows show that leading tabs, line breaks, form feeds and spaces are skipped.
  const std::string_view html[] = {
      "<!DOCTYPE HTML>",
      "<!doctype html>\n<html>",
      "<!DoCtYpE hTmL >",
      "<html>",
      "<HTML lang=en>",
      "<head>",
      "<script>",
      "<iframe src=x>",
      "<h1>",
      "<div class=a>",
      "<font>",
      "<table>",
      "<a href=x>",
      "<style>",
      "<title>",
      "<b>",
      "<body>",
      "<br>",
      "<p>",
      "<!-- note -->",
      "<!-->",
      " \t\n\r\f<p>",
      "\n\n<!doctype html>",
  };
  for (auto text : html) EXPECT_EQ(sniff(text), "text/html") << text;
}

TEST(Sniffer, WantsASpaceOrClosingBracketRightAfterTheTag) {
  // Each row misses by a little. "<html" ends before the required space or bracket, "<abbr>"
  // merely starts like "<a", and "<!---->" has a hyphen after "<!--". A tab after the tag is no
  // substitute for a space, and a vertical tab or a byte order mark in front is not skipped as
  // whitespace.
  const std::string_view not_html[] = {
      "<html",      "<htmlx>",          "<abbr>", "<bdi>", "<pre>", "<!---->",
      "<!doctype>", "<!doctype\thtml>", "<h2>",   "<svg>", "<p\t>", "x<p>",
      "\v<p>",      "\xEF\xBB\xBF<p>",  "<P/>",   "",
  };
  // Finding nothing and finding some other type both pass here; the rows rule out HTML and say no
  // more.
  for (auto text : not_html) EXPECT_NE(sniff(text), "text/html") << text;
}

TEST(Sniffer, RecognisesXmlShellScriptsAndBinaryFormats) {
  // The sv suffix keeps embedded zero bytes, which a plain literal converted to a view would cut
  // off at. Some literals are split because a hex escape takes every hex digit that follows:
  // "\x1C" joined to "ftyp" would swallow the f. The webm name starts at byte 12 of its sample and
  // matroska at byte 8 of the other, so the name can't be looked for at one fixed offset.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<?xml version=\"1.0\"?><svg/>", "text/xml"},
      {"\n <?xml version=\"1.0\"?>", "text/xml"},
      {"#!/bin/sh\necho hi\n", "text/x-shellscript"},
      {"#!AMR\n", "audio/amr"},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "image/jpeg"},
      {"GIF89a\x01\0\x01\0"sv, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "sv, "image/webp"},
      {"RIFF\x24\0\0\0WAVEfmt "sv, "audio/x-wav"},
      {"\0\0\1\0\1\0\x10\x10"sv, "image/vnd.microsoft.icon"},
      {"\0\0\0\x1C"
       "ftypavif"sv,
       "image/avif"},
      {"\0\0\0\x18"
       "ftypmp42"sv,
       "video/mp4"},
      {"ID3\x04\0"sv, "audio/mpeg"},
      {"OggS\0\x02"sv, "audio/ogg"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"sv, "video/webm"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"sv, "video/x-matroska"},
      {"PK\3\4\x14\0"sv, "application/zip"},
      {"\x1F\x8B\x08\0"sv, "application/gzip"},
      {"wOF2\0\1\0\0"sv, "font/woff2"},
      {"wOFF\0\1\0\0"sv, "font/woff"},
      {"\0\1\0\0\0\x0F"sv, "font/ttf"},
      {"%PDF-1.7\n"sv, "application/pdf"},
      {"\x7F"
       "ELF\x02\x01"sv,
       "application/x-executable"},
      {"\0asm\1\0\0\0"sv, "application/wasm"},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(sniff(text), type) << type;

  // The marker fills bytes 257 to 261 of a 262-byte buffer, so it ends exactly at the end of the
  // data. A length check that is off by one would miss it.
  std::string tar(262, '\0');
  tar.replace(257, 5, "ustar");
  EXPECT_EQ(sniff(tar), "application/x-tar");
}

TEST(Sniffer, ReportsNothingForPlainText) {
  // "PK" is the first half of the four-byte zip signature, so input shorter than a signature must
  // count as no match. Empty input also gives nothing.
  for (auto text : {"body { color: red; }\n"sv, "const a = 1;\n"sv, "plain words"sv, ""sv, "PK"sv})
    EXPECT_EQ(sniff(text), std::nullopt) << text;
}

TEST(ContentType, SvgByNameThenSignatureThenExtension) {
  struct Case {
    std::string_view path;
    std::string_view content;
    std::string_view type;
  };
  // The name rule covers ".svg" but not ".svgz", which falls through to the XML signature. Just
  // the last extension counts, so "archive.tar.gz" is looked up as gz, which is unknown, and
  // becomes HTML. A bare "js" is treated as an extension although it has no dot, and the lookup is
  // case-sensitive: "main.JS" ends up as HTML.
  const Case cases[] = {
      // ".svg" is decided by name, even over HTML or XML content.
      {"assets/logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"assets/logo.svg", "<!doctype html>", "image/svg+xml"},
      {"logo.svgz", "<?xml version=\"1.0\"?>", "text/xml"},
      // A signature wins over the extension.
      {"missing.js", "<!doctype html>", "text/html"},
      {"missing.png", "<!doctype html>", "text/html"},
      {"styles.css", "\x89PNG\r\n\x1A\n", "image/png"},
      // Text without a signature goes by extension; unknown extensions are HTML.
      {"main.js", "const a = 1;", "text/javascript"},
      {"main.mjs", "export {};", "text/javascript"},
      {"styles.css", "p {}", "text/css"},
      {"theme.less", "p {}", "text/css"},
      {"theme.sass", "p {}", "text/css"},
      {"theme.styl", "p {}", "text/css"},
      {"table.csv", "a,b", "text/csv"},
      {"page.html", "hello", "text/html"},
      {"favicon.ico", "none", "image/vnd.microsoft.icon"},
      {"data.json", "{}", "application/json"},
      {"data.jsonld", "{}", "application/ld+json"},
      {"clip.mp4", "none", "video/mp4"},
      {"notes.rtf", "none", "application/rtf"},
      {"notes.txt", "words", "text/plain"},
      {"blob.bin", "none", "application/octet-stream"},
      {"archive.tar.gz", "none", "text/html"},
      {"assets", "none", "text/html"},
      {"js", "none", "text/javascript"},
      {"v1.2/readme", "none", "text/html"},
      {"main.JS", "none", "text/html"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(content_type_for(c.path, bytes_of(c.content)), c.type) << c.path << " " << c.content;
}

}  // namespace
}  // namespace casement
