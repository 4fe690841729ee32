// The equipment catalogues are searched through an index by first byte; the row found must stay the
// one a plain whole-word search of every row in table order finds, kept here as the reference.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/random.h"
#include "world/unit.h"

namespace quarn {
namespace {

bool letter_or_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool whole_word_in(const std::string& text, const std::string& word) {
    if (word.empty()) return false;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !letter_or_digit(text[at - 1])) && (end == text.size() || !letter_or_digit(text[end]))) {
            return true;
        }
    }
    return false;
}

const GunInfo* reference_gun(const std::string& text) {
    for (const GunInfo& g : gun_catalogue) {
        if (whole_word_in(text, g.designation)) return &g;
    }
    return nullptr;
}

const ApcInfo* reference_apc(const std::string& text) {
    for (const ApcInfo& a : apc_catalogue) {
        if (whole_word_in(text, a.name)) return &a;
    }
    return nullptr;
}

// Texts pieced together from catalogue names, their beginnings and ends, and the bytes that do or
// do not end a word, so that near misses, overlaps and several names in one text are common.
std::string random_text(uint64_t& state) {
    static const std::vector<std::string> extra = {" ", " ", "-", "/", "x", "3x ", "A", "1", "2", "M", "S",
                                                   "\xc3\xa9", ".", "(", ")", "guns", "BTR", "2S", "M1"};
    std::string text;
    const uint64_t pieces = random_below(state, 7);
    for (uint64_t i = 0; i < pieces; ++i) {
        const uint64_t kind = random_below(state, 4);
        std::string piece;
        if (kind == 0) {
            piece = gun_catalogue[random_below(state, kGunCount)].designation;
        } else if (kind == 1) {
            piece = apc_catalogue[random_below(state, kApcCount)].name;
        } else {
            piece = extra[random_below(state, extra.size())];
        }
        // Now and then only a part of the piece.
        if (piece.size() > 1 && random_below(state, 4) == 0) {
            const size_t cut = 1 + random_below(state, piece.size() - 1);
            piece = random_below(state, 2) == 0 ? piece.substr(0, cut) : piece.substr(cut);
        }
        text += piece;
    }
    return text;
}

TEST(CatalogueSearch, the_indexed_search_finds_the_row_of_the_plain_search) {
    const char* listed[] = {
        "", " ", "2S1", "2S19", "x2S1 2S1", "2S1x2S19", "M109A1 M109", "MLRS M270", "M270 MLRS", "BM-21/RM-70",
        "RM-70/BM-21", "D-30A", "D-30-A", "M-30M-37", "\xc3\xa9" "2S1" "\xc3\xa9", "BTR-60PB", "BTR-60PBX BTR-60",
        "M2A1 Bradley", "M113A3", "M1133", "3x 2S3 and 4x D-20", "2S", "M", "2S12 2S1",
    };
    for (const char* text : listed) {
        SCOPED_TRACE(text);
        EXPECT_EQ(find_gun(text), reference_gun(text));
        EXPECT_EQ(find_apc(text), reference_apc(text));
    }
    uint64_t state = 0xCA7A106ULL;
    int guns = 0;
    int apcs = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = random_text(state);
        SCOPED_TRACE(text);
        const GunInfo* gun = reference_gun(text);
        const ApcInfo* apc = reference_apc(text);
        ASSERT_EQ(find_gun(text), gun);
        ASSERT_EQ(find_apc(text), apc);
        guns += gun != nullptr ? 1 : 0;
        apcs += apc != nullptr ? 1 : 0;
    }
    // Both found and missed often enough to mean something.
    EXPECT_GT(guns, 1000);
    EXPECT_LT(guns, 18000);
    EXPECT_GT(apcs, 1000);
    EXPECT_LT(apcs, 18000);
}

}  // namespace
}  // namespace quarn
