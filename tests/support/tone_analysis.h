// Finds the notes in a recording of a tune: their pitches from the zero
// crossings, their boundaries from where the sound fades to nothing. Made for
// tunes of sine notes above 50 Hz, each of another pitch than the one before.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rvt::test {

struct FoundNote {
    double frequencyHz;
    std::size_t first;  // first sample
    std::size_t end;    // one past the last sample
};

// Where the signal rises through zero, in samples, between the two samples.
inline std::vector<double> risingCrossings(std::span<const std::int16_t> s) {
    std::vector<double> at;
    for (std::size_t n = 1; n < s.size(); ++n) {
        if (s[n - 1] < 0 && s[n] >= 0) at.push_back(n - 1 + double(-s[n - 1]) / (s[n] - s[n - 1]));
    }
    return at;
}

// The energy of the oscillation around a sample, whatever its phase: for a
// sine of amplitude A and angular step w each sample adds A^2 sin^2(w); it
// falls to nothing where the sound does. Summed over a quarter of a
// millisecond on either side, so that the rounding of the samples evens out.
inline double energyAround(std::span<const std::int16_t> s, std::size_t n, int sampleRate) {
    const auto reach = static_cast<std::size_t>(sampleRate / 4000);
    double energy = 0;
    for (std::size_t m = n > reach ? n - reach : 1; m <= n + reach && m + 1 < s.size(); ++m) {
        energy += double(s[m]) * s[m] - double(s[m - 1]) * s[m + 1];
    }
    return energy;
}

inline std::vector<FoundNote> findNotes(std::span<const std::int16_t> s, int sampleRate) {
    // Runs of periods of one length (within 3 %) are notes; a run of fewer
    // than three periods lies across a boundary.
    struct Run {
        std::size_t firstCrossing, lastCrossing;
    };
    const std::vector<double> at = risingCrossings(s);
    std::vector<Run> runs;
    for (std::size_t i = 1; i < at.size(); ++i) {
        const double period = at[i] - at[i - 1];
        if (!runs.empty() && runs.back().lastCrossing == i - 1) {
            const Run& r = runs.back();
            const double runPeriod = (at[r.lastCrossing] - at[r.firstCrossing]) / double(r.lastCrossing - r.firstCrossing);
            if (std::abs(period - runPeriod) < 0.03 * runPeriod) {
                runs.back().lastCrossing = i;
                continue;
            }
        }
        runs.push_back({i - 1, i});
    }
    std::erase_if(runs, [](const Run& r) { return r.lastCrossing - r.firstCrossing < 3; });

    std::vector<FoundNote> notes;
    for (const Run& r : runs) {
        const double periods = double(r.lastCrossing - r.firstCrossing);
        notes.push_back({sampleRate * periods / (at[r.lastCrossing] - at[r.firstCrossing]), 0, s.size()});
    }
    // Between two notes the boundary is where the energy is least, between
    // the last crossing of the one and the first of the other.
    for (std::size_t k = 1; k < notes.size(); ++k) {
        const auto from = static_cast<std::size_t>(at[runs[k - 1].lastCrossing]);
        const auto to = static_cast<std::size_t>(at[runs[k].firstCrossing]) + 1;
        std::size_t quietest = from;
        double least = energyAround(s, from, sampleRate);
        for (std::size_t n = from; n <= to; ++n) {
            const double energy = energyAround(s, n, sampleRate);
            if (energy < least) {
                least = energy;
                quietest = n;
            }
        }
        notes[k - 1].end = quietest;
        notes[k].first = quietest;
    }
    return notes;
}

// The largest magnitude of the samples in [first, end).
inline int peakIn(std::span<const std::int16_t> s, std::size_t first, std::size_t end) {
    int peak = 0;
    for (std::size_t n = first; n < std::min(end, s.size()); ++n) peak = std::max(peak, std::abs(int(s[n])));
    return peak;
}

}  // namespace rvt::test
