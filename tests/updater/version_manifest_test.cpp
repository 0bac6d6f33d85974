/*
 * Tests the updater's version parsing and ordering, its RFC 3339 time check, how an update is
 * chosen from a release manifest, and how endpoint placeholders are filled in. The helpers v() and
 * offer() keep each case short: v() parses a version and records a failure on bad text, and
 * offer() parses a manifest and asks choose_update for the linux-x86_64 entry, from 2.1.10 by
 * default.
 */
#include <gtest/gtest.h>

#include "updater/manifest.hpp"
#include "updater/version.hpp"

namespace quorvil::updater {
namespace {

// A failed parse is recorded by EXPECT_TRUE and a default Version is returned, so the calling test
// goes on and reports its own mismatch too.
Version v(const char* text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Version{});
}

TEST(VersionTest, ParsesNormalFormsAndRejectsOthers) {
  EXPECT_EQ(v("v2.1.11").to_string(), "2.1.11");
  EXPECT_EQ(v("vvv1.0.0-rc.1+build.5").to_string(), "1.0.0-rc.1+build.5");
  // Each text breaks one rule: empty, a missing or extra part, a leading zero, an empty
  // pre-release or build, an empty identifier, a numeric pre-release with a leading zero, a
  // non-digit part, a leading space, an underscore, or a number beyond 64 bits.
  for (const char* bad : {"", "v", "2.1", "2.1.11.1", "02.1.1", "2.1.1-", "2.1.1+", "2.1.1-beta..1", "2.1.1-01",
                          "2.1.x", " 2.1.1", "2.1.1-be_ta", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(Version::parse(bad)) << bad;
  }
}

// The rows cover a pre-release below its release, numbers compared as numbers (beta.2 below
// beta.11), a shorter pre-release below a longer one with the same start, and numbers below words.
// Build metadata also orders: any build sorts above none.
TEST(VersionTest, OrdersByPrecedence) {
  // Each row: lower, higher.
  const std::pair<const char*, const char*> ordered[] = {
      {"2.1.10", "v2.1.11"},
      {"2.1.10", "2.1.11-beta.1"},
      {"2.1.10-beta.1", "2.1.10"},
      {"2.1.9", "2.1.10"},
      {"1.9.9", "2.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"2.1.10", "2.1.10+build.1"},
      {"2.1.10+build.1", "2.1.10+build.2"},
      {"2.1.10+9", "2.1.10+10"},
      {"2.1.10-beta.1+zzz", "2.1.10"},
  };
  for (const auto& [lower, higher] : ordered) {
    EXPECT_LT(v(lower), v(higher)) << lower << " < " << higher;
    EXPECT_GT(v(higher), v(lower)) << higher << " > " << lower;
  }
  // A leading "v" does not change equality.
  EXPECT_EQ(v("v2.1.10"), v("2.1.10"));
}

TEST(Rfc3339Test, AcceptsValidTimesOnly) {
  // These cover a lowercase "t" and "z", a leap second with a fraction on a leap day, and a
  // negative offset with minutes.
  for (const char* good : {"2025-06-01T12:00:00Z", "2025-06-01t12:00:00z", "2024-02-29T23:59:60.123+02:00",
                           "2025-06-01T12:00:00-05:30"}) {
    EXPECT_TRUE(is_rfc3339(good)) << good;
  }
  // Each text lacks the time, the "T", a valid month, a real day (2025 is no leap year), a valid
  // hour, an offset, fraction digits or the offset's colon, or has trailing text.
  for (const char* bad : {"", "2025-06-01", "2025-06-01 12:00:00Z", "2025-13-01T12:00:00Z", "2025-02-29T12:00:00Z",
                          "2025-06-01T24:00:00Z", "2025-06-01T12:00:00", "2025-06-01T12:00:00.Z",
                          "2025-06-01T12:00:00+0200", "June 1st", "2025-06-01T12:00:00Zjunk"}) {
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
  }
}

const std::string kKey = "linux-x86_64";

std::optional<Update> offer(const Json& manifest, const char* current = "2.1.10", bool downgrades = false) {
  return choose_update(ReleaseManifest::parse(manifest), manifest, v(current), kKey, downgrades);
}

Json platforms_manifest(const char* version) {
  return Json{{"version", version},
              {"notes", "Fixes"},
              {"pub_date", "2025-06-01T12:00:00Z"},
              {"platforms",
               {{"linux-x86_64", {{"url", "https://example.com/linux.tar.gz"}, {"signature", "c2ln"}}},
                {"darwin-aarch64", {{"url", "https://example.com/mac.tar.gz"}, {"signature", "bWFj"}}}}}};
}

// Only a strictly higher version is offered. 2.1.11-beta.1 counts as newer than 2.1.10, while an
// equal version or 2.1.10-beta.1 does not.
TEST(ManifestTest, OffersOnlyNewerVersions) {
  const std::pair<const char*, bool> cases[] = {
      {"v2.1.11", true}, {"2.1.10", false}, {"2.1.11-beta.1", true}, {"2.1.10-beta.1", false}, {"2.1.9", false}};
  for (const auto& [version, expected] : cases) {
    auto update = offer(platforms_manifest(version));
    EXPECT_EQ(update.has_value(), expected) << version;
  }
  auto update = offer(platforms_manifest("v2.1.11"));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version.to_string(), "2.1.11");
  EXPECT_EQ(update->current_version.to_string(), "2.1.10");
  EXPECT_EQ(update->download_url, "https://example.com/linux.tar.gz");
  EXPECT_EQ(update->signature, "c2ln");
  EXPECT_EQ(update->date, "2025-06-01T12:00:00Z");
  EXPECT_EQ(update->body, "Fixes");
  // raw_json is the manifest as given, "v" prefix included.
  EXPECT_EQ(update->raw_json, platforms_manifest("v2.1.11"));
}

TEST(ManifestTest, DowngradesWhenAllowed) {
  EXPECT_TRUE(offer(platforms_manifest("2.1.9"), "2.1.10", true));
  // Even with downgrades allowed, an equal version is not offered.
  EXPECT_FALSE(offer(platforms_manifest("2.1.10"), "2.1.10", true));
}

// With no platforms table, the top-level url and signature are used, and "name" stands in for
// "version". Without pub_date and notes, date and body are empty.
TEST(ManifestTest, AcceptsNameAndTopLevelUrl) {
  auto update = offer(Json{{"name", "2.2.0"}, {"url", "https://example.com/one.tar.gz"}, {"signature", "b25l"}});
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version.to_string(), "2.2.0");
  EXPECT_EQ(update->download_url, "https://example.com/one.tar.gz");
  EXPECT_FALSE(update->date);
  EXPECT_FALSE(update->body);
}

TEST(ManifestTest, PlatformsWinOverTopLevelUrl) {
  Json manifest = platforms_manifest("2.2.0");
  manifest["url"] = "https://example.com/ignored.tar.gz";
  manifest["signature"] = "aWdu";
  EXPECT_EQ(offer(manifest)->download_url, "https://example.com/linux.tar.gz");
}

// Each manifest must fail in parse itself: not an object, no version, a version that does not
// parse or is not a string, no url or signature, a bad pub_date, a platform entry without a
// signature, or platforms that is not an object.
TEST(ManifestTest, RejectsInvalidManifests) {
  const Json invalid[] = {
      Json::array(),
      Json{{"notes", "no version"}, {"url", "u"}, {"signature", "s"}},
      Json{{"version", "two"}, {"url", "u"}, {"signature", "s"}},
      Json{{"version", 2}, {"url", "u"}, {"signature", "s"}},
      Json{{"version", "2.2.0"}},
      Json{{"version", "2.2.0"}, {"url", "u"}},
      Json{{"version", "2.2.0"}, {"url", "u"}, {"signature", "s"}, {"pub_date", "yesterday"}},
      Json{{"version", "2.2.0"}, {"platforms", {{"linux-x86_64", {{"url", "u"}}}}}},
      Json{{"version", "2.2.0"}, {"platforms", "all"}},
  };
  for (const auto& manifest : invalid) {
    EXPECT_THROW(ReleaseManifest::parse(manifest), UpdaterError) << manifest.dump();
  }
}

// A missing platform entry is an error only when an update would be offered. At the current
// version there is no error and no update.
TEST(ManifestTest, MissingPlatformFailsOnlyForNewerVersions) {
  Json manifest = platforms_manifest("2.2.0");
  manifest["platforms"].erase("linux-x86_64");
  EXPECT_THROW(offer(manifest), UpdaterError);
  manifest["version"] = "2.1.10";
  EXPECT_FALSE(offer(manifest));
}

// {{target}} becomes the os field, and "+" in the version is written as %2B. Percent-encoded
// braces are replaced too, and a URL with no placeholders comes back unchanged.
TEST(EndpointTest, SubstitutesPlaceholders) {
  Target target{"linux", "x86_64", "linux-x86_64"};
  EXPECT_EQ(expand_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}", v("2.1.10+b.1"), target),
            "https://h/linux/x86_64/2.1.10%2Bb.1");
  EXPECT_EQ(expand_endpoint("https://h/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D?v=%7B%7Bcurrent_version%7D%7D",
                            v("2.1.10"), target),
            "https://h/linux-x86_64?v=2.1.10");
  EXPECT_EQ(expand_endpoint("https://h/latest.json", v("2.1.10"), target), "https://h/latest.json");
}

// On any build the key is os, "-", arch; on Linux x86-64 it must be exactly linux-x86_64.
TEST(EndpointTest, BuildTargetNamesThisPlatform) {
  Target target = build_target();
  EXPECT_EQ(target.platform_key, target.os + "-" + target.arch);
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(target.platform_key, "linux-x86_64");
#endif
}

}  // namespace
}  // namespace quorvil::updater
