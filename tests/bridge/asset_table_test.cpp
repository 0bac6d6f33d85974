/*
 * Tests AssetTable lookups over brotli-compressed entries, and the embedder that turns a folder
 * into source. Fixture compresses each file into a blob it owns and attaches the blobs to the
 * entries only in table(), after all adds and any tampering. The cases cover path normalization,
 * the fallback to the index page, damaged or inconsistent entries, and an embedder that refuses a
 * folder without index.html.
 */
#include "bridge/asset_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "embed.hpp"

namespace quorvil::bridge {
namespace {

// A table built the way the embedder builds it.
struct Fixture {
  std::vector<std::vector<std::uint8_t>> blobs;
  std::vector<EmbeddedAsset> entries;

  // quality is the brotli level; the default 11 is the highest.
  void add(std::string_view path, const std::string& bytes, int quality = 11) {
    blobs.push_back(tools::brotli_compress(bytes, quality));
    // The recorded size is the uncompressed length, and the table checks it against the
    // decompressed data, as the size-mismatch case below shows.
    entries.push_back(EmbeddedAsset{path, mime_type_for(path), {}, bytes.size()});
  }
  AssetTable table() {
    // Blobs are bound here rather than in add, so changes made to f.blobs after add are what the
    // table sees.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].brotli = blobs[i];
    return AssetTable(entries);
  }
};

std::string binary_sample() {
  std::string bytes;
  // Because 7919 is odd, (i * 7919) % 256 runs through every byte value once in each run of 256.
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>((i * 7919) % 256));
  return bytes;
}

TEST(AssetTable, KnownPathsRoundTripThroughBrotli) {
  Fixture f;
  const std::string index = "<!doctype html><div id=\"root\"></div>";
  const std::string script = "console.log('💧');\n" + std::string(5000, 'x');
  f.add("/index.html", index);
  f.add("/assets/index-abc123.js", script);
  f.add("/logo.png", binary_sample(), 4);
  f.add("/empty.txt", "");
  auto table = f.table();

  struct Case {
    const char* request;
    const char* path;
    const char* type;
  };
  // Requests are normalized: an empty path or "/" means the index, a missing leading slash is
  // supplied, and a query or fragment is cut off before lookup.
  const Case cases[] = {
      {"/index.html", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/assets/index-abc123.js", "/assets/index-abc123.js", "text/javascript"},
      {"assets/index-abc123.js", "/assets/index-abc123.js", "text/javascript"},
      {"/assets/index-abc123.js?v=2", "/assets/index-abc123.js", "text/javascript"},
      {"/logo.png#x", "/logo.png", "image/png"},
      {"/empty.txt", "/empty.txt", "text/plain"},
      // Unknown paths answer the page.
      {"/dashboard", "/index.html", "text/html"},
      {"/assets/missing.js", "/index.html", "text/html"},
      {"/../etc/passwd", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    auto asset = table.find(c.request);
    ASSERT_TRUE(asset) << c.request;
    EXPECT_EQ(asset->path, c.path) << c.request;
    EXPECT_EQ(asset->mime_type, c.type) << c.request;
  }
  // Bytes come back decompressed and intact, including an empty file and binary content.
  EXPECT_EQ(table.find("/index.html")->bytes, index);
  EXPECT_EQ(table.find("/missing")->bytes, index);
  EXPECT_EQ(table.find("/assets/index-abc123.js")->bytes, script);
  EXPECT_EQ(table.find("/logo.png")->bytes, binary_sample());
  EXPECT_EQ(table.find("/empty.txt")->bytes, "");
}

TEST(AssetTable, DamagedEntryOrMissingIndexAnswersNothing) {
  Fixture f;
  f.add("/index.html", "page");
  // Altering the second byte and cutting the blob in half make decompression fail, and find then
  // yields nothing rather than the page.
  f.blobs[0][1] ^= 0x5a;
  f.blobs[0].resize(f.blobs[0].size() / 2);
  EXPECT_FALSE(f.table().find("/index.html"));

  Fixture g;
  g.add("/app.js", "x");
  // Without an /index.html entry there is no fallback, so an unknown path finds nothing while a
  // known one still works.
  EXPECT_FALSE(g.table().find("/missing"));
  EXPECT_TRUE(g.table().find("/app.js"));

  Fixture h;
  h.add("/index.html", "page");
  // An entry whose recorded size does not match its decompressed data is also answered with
  // nothing.
  h.entries[0].size = 3;  // recorded size disagrees with the data
  EXPECT_FALSE(h.table().find("/"));
}

TEST(AssetEmbedder, WritesEveryFileUnderItsPathAndRefusesAFolderWithoutIndex) {
  namespace fs = std::filesystem;
  // The process id gives each concurrent run its own folder.
  fs::path root = fs::temp_directory_path() / ("quorvil-embed-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "assets");
  std::ofstream(root / "assets" / "index-1.js") << "js";
  // A folder with assets but no index.html makes assets_source throw.
  EXPECT_THROW(tools::assets_source(root), std::runtime_error);

  std::ofstream(root / "index.html") << "<html>";
  std::string source = tools::assets_source(root);
  EXPECT_NE(source.find("\"/index.html\", \"text/html\""), std::string::npos);
  EXPECT_NE(source.find("\"/assets/index-1.js\", \"text/javascript\""), std::string::npos);
  fs::remove_all(root);
  // A folder that no longer exists is refused the same way.
  EXPECT_THROW(tools::assets_source(root), std::runtime_error);
}

}  // namespace
}  // namespace quorvil::bridge
