#pragma once

// What the counting benchmarks share: documents of a sworn translator's
// words, and the count of one as the counter makes it.
#include "Main/counting.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <iterator>
#include <random>

namespace bench {

// A word drawn by `random` from a certified translation's vocabulary.
inline const char* random_word(std::mt19937& random)
{
    static const char* const WORDS[] = {
        "tłumaczenie", "przysięgłe", "dokumentu",    "z",          "języka",     "niemieckiego",
        "na",          "polski",     "zgodność",     "odpisu",     "sądu",       "okręgowego",
        "świadectwo",  "urodzenia",  "pieczęć",      "podpis",     "niniejszym", "poświadczam",
        "że",          "jest",       "przedłożonym", "oryginałem", "w",          "dniu",
    };
    return WORDS[std::uniform_int_distribution<std::size_t>(0, std::size(WORDS) - 1)(random)];
}

// Reads and counts the document at `path` each iteration; "pages" is its
// text at 1,800 characters a page.
inline void count_document(benchmark::State& state, const QString& path)
{
    qint64 characters = 0;
    for (auto _ : state) {
        const QString text = counting::extract_text(path);
        characters = counting::count_characters(text);
        benchmark::DoNotOptimize(counting::count_words(text));
    }
    state.counters["pages"] = double(characters) / 1800;
}

} // namespace bench
