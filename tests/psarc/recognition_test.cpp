/*
 * Feeds headers to the plug-in's IsSupported and checks its verdict on each. Every case starts
 * from one header that is accepted, applies its own change to a fresh copy and states whether the
 * result still counts as supported. A refusal can therefore be put down to the changed bytes
 * alone. The cases also pin which fields do not matter: version, flags and entry count may take
 * the values tried here and the archive is still recognised.
 */
#include "psarc/recognition.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "plugin/plugin_archive_psx.h"
#include "psarc/format.h"

namespace {

using psarc::kAcceptedBlockSize;
using psarc::kAcceptedTocEntrySize;
using psarc::kArchiveFlagEncryptedToc;
using psarc::kArchiveFlagsOffset;
using psarc::kBlockSizeOffset;
using psarc::kCompressionOffset;
using psarc::kFormatVersionOffset;
using psarc::kMagicOffset;
using psarc::kTocEntryCountOffset;
using psarc::kTocEntrySizeOffset;

using Header = std::array<std::uint8_t, psarc::kHeaderSize>;

// Stores the highest byte first, whatever the machine's own order: 0x00010004 goes in as 00 01 00
// 04.
void SetBe32(Header& h, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Version 1.4, zlib, entries of 30 bytes, blocks of 64 KiB; the rest zero.
Header AcceptedHeader() {
  Header h{};
  std::memcpy(h.data() + kMagicOffset, psarc::kMagic, sizeof psarc::kMagic);
  SetBe32(h, kFormatVersionOffset, 0x00010004);
  std::memcpy(h.data() + kCompressionOffset, psarc::kCompressionZlib,
              sizeof psarc::kCompressionZlib);
  SetBe32(h, kTocEntrySizeOffset, kAcceptedTocEntrySize);
  SetBe32(h, kBlockSizeOffset, kAcceptedBlockSize);
  return h;
}

// The label becomes part of the test's name, so it must be unique in the list and hold nothing but
// letters, digits and underscores.
struct Case {
  const char* label;
  std::function<void(Header&)> change;
  bool accepted;
};

// A change that sets one 32-bit field of the header.
std::function<void(Header&)> Field(std::size_t at, std::uint32_t value) {
  return [at, value](Header& h) { SetBe32(h, at, value); };
}

// A change that writes four characters at `at`.
std::function<void(Header&)> Chars(std::size_t at, const char* four) {
  return [at, four](Header& h) { std::memcpy(h.data() + at, four, 4); };
}

class RecognitionTest : public ::testing::TestWithParam<Case> {};

TEST_P(RecognitionTest, AcceptsOnlyTheExactHeader) {
  Header header = AcceptedHeader();
  GetParam().change(header);
  CPluginArchivePSX plugin;
  // The file handle is null, so the verdict has to come from the header bytes in memory.
  const SourceDescriptor source{nullptr, header.data()};
  // 99 is neither verdict, so a call that left the variable unwritten would fail the check below.
  // A refused header still returns kQdxSuccess; the refusal shows in this variable.
  std::int32_t supported = 99;
  EXPECT_EQ(plugin.IsSupported(&source, &supported), kQdxSuccess);
  EXPECT_EQ(supported, GetParam().accepted ? 1 : 0);
}

// The two little-endian cases hold the right number in the wrong byte order: 0x1E000000 is stored
// as 1E 00 00 00, which is 30 when read from the low byte up.
INSTANTIATE_TEST_SUITE_P(
    Headers, RecognitionTest,
    ::testing::Values(
        Case{"Accepted", [](Header&) {}, true},
        Case{"AnyVersion", Field(kFormatVersionOffset, 0xDEADBEEF), true},
        Case{"AnyFlags", Field(kArchiveFlagsOffset, 0xFFFFFFFF), true},
        Case{"EncryptedFlagStillRecognised", Field(kArchiveFlagsOffset, kArchiveFlagEncryptedToc),
             true},
        Case{"NoEntriesStillRecognised", Field(kTocEntryCountOffset, 0), true},
        Case{"MagicLowerCase", Chars(kMagicOffset, "psar"), false},
        Case{"MagicElsewhere",
             [](Header& h) {
               std::memcpy(h.data() + kMagicOffset, "XXXX", 4);
               std::memcpy(h.data() + kFormatVersionOffset, "PSAR", 4);
             },
             false},
        Case{"CompressionUpperCase", Chars(kCompressionOffset, "ZLIB"), false},
        Case{"CompressionLzma", Chars(kCompressionOffset, "lzma"), false},
        Case{"BlockSize65535", Field(kBlockSizeOffset, kAcceptedBlockSize - 1), false},
        Case{"BlockSize32768", Field(kBlockSizeOffset, kAcceptedBlockSize / 2), false},
        Case{"BlockSize131072", Field(kBlockSizeOffset, kAcceptedBlockSize * 2), false},
        Case{"BlockSizeLittleEndian", Field(kBlockSizeOffset, 0x00000100), false},
        Case{"EntrySize31", Field(kTocEntrySizeOffset, kAcceptedTocEntrySize + 1), false},
        Case{"EntrySizeLittleEndian", Field(kTocEntrySizeOffset, 0x1E000000), false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.label; });

}  // namespace
