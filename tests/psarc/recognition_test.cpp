#include "psarc/recognition.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "plugin/plugin_archive_psx.h"

namespace {

using Header = std::array<std::uint8_t, 32>;

Header AcceptedHeader() {
  Header h{};
  std::memcpy(h.data(), "PSAR\x00\x01\x00\x04zlib", 12);
  h[19] = 30;    // toc_entry_size
  h[25] = 0x01;  // block_size 65536
  return h;
}

struct Case {
  const char* label;
  std::function<void(Header&)> change;
  bool accepted;
};

class RecognitionTest : public ::testing::TestWithParam<Case> {};

TEST_P(RecognitionTest, AcceptsOnlyTheExactHeader) {
  Header header = AcceptedHeader();
  GetParam().change(header);
  CPluginArchivePSX plugin;
  const SourceDescriptor source{nullptr, header.data()};
  std::int32_t supported = 99;
  EXPECT_EQ(plugin.IsSupported(&source, &supported), kQdxSuccess);
  EXPECT_EQ(supported, GetParam().accepted ? 1 : 0);
}

void SetBe32(Header& h, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RecognitionTest,
    ::testing::Values(
        Case{"Accepted", [](Header&) {}, true},
        Case{"AnyVersion", [](Header& h) { SetBe32(h, 4, 0xDEADBEEF); }, true},
        Case{"AnyFlags", [](Header& h) { SetBe32(h, 28, 0xFFFFFFFF); }, true},
        Case{"EncryptedFlagStillRecognised", [](Header& h) { SetBe32(h, 28, 4); }, true},
        Case{"NoEntriesStillRecognised", [](Header& h) { SetBe32(h, 20, 0); }, true},
        Case{"MagicLowerCase", [](Header& h) { std::memcpy(h.data(), "psar", 4); }, false},
        Case{"MagicElsewhere",
             [](Header& h) {
               std::memcpy(h.data(), "XXXX", 4);
               std::memcpy(h.data() + 4, "PSAR", 4);
             },
             false},
        Case{"CompressionUpperCase", [](Header& h) { std::memcpy(h.data() + 8, "ZLIB", 4); }, false},
        Case{"CompressionLzma", [](Header& h) { std::memcpy(h.data() + 8, "lzma", 4); }, false},
        Case{"BlockSize65535", [](Header& h) { SetBe32(h, 24, 65535); }, false},
        Case{"BlockSize32768", [](Header& h) { SetBe32(h, 24, 32768); }, false},
        Case{"BlockSize131072", [](Header& h) { SetBe32(h, 24, 131072); }, false},
        Case{"BlockSizeLittleEndian", [](Header& h) { SetBe32(h, 24, 0x00000100); }, false},
        Case{"EntrySize31", [](Header& h) { SetBe32(h, 16, 31); }, false},
        Case{"EntrySizeLittleEndian", [](Header& h) { SetBe32(h, 16, 0x1E000000); }, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.label; });

}  // namespace
