// Parse and emit throughput on a style-like document of about 1 MB: many top-level widget
// styles, each with plain properties, state sub-nodes, an inline list and a text block. Then the
// parse beside yaml-cpp's on one document that both read, at 256 KB and at 4 MB: a parse that
// stays linear keeps its lead over yaml-cpp as the document grows.
#include "framework/ksml/KSMLDocument.h"

#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sstream>
#include <string>
#include <vector>
#include <yaml-cpp/yaml.h>

namespace {

// Widget styles until the text holds `bytes`: plain properties, state sub-nodes, an inline list
// and a text block each. The entries differ by name, so the top level grows by one node each.
// yamlReadable: written so that YAML reads them as KSML does, every tag with its colon, colours
// quoted (a YAML comment starts at " #"), no "//" comments, and a list of items.
std::string styleEntries(size_t bytes, bool yamlReadable)
{
    const std::string colon = yamlReadable ? ":" : "";
    auto colour = [&](const char* hex) { return yamlReadable ? "\"" + std::string(hex) + "\"" : std::string(hex); };
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        out += "Button" + n + " < UIWidget" + colon + "\n";
        out += "  font: verdana-11px-antialised\n";
        out += "  color: " + colour("#dfdfdf") + "\n";
        out += "  size: 106 " + n + "\n";
        out += "  text-offset: 0 0\n";
        out += "  image-source: /images/ui/button" + n + "\n";
        out += "  image-border: 5\n";
        out += "  anchors: [left, right, \"top, bottom\"]\n";
        if (!yamlReadable)
            out += "  // hover and pressed states\n";
        out += "  $hover !disabled:\n";
        out += "    image-source: /images/ui/button_hover\n";
        out += "    color: " + colour("#ffffff") + "\n";
        out += "  $pressed:\n";
        out += "    image-source: /images/ui/button_down\n";
        out += "    text-offset: 1 1\n";
        out += "  $disabled:\n";
        out += "    color: " + colour("#dfdfdf88") + "\n";
        out += "  tooltip: |\n";
        out += "    Press to continue.\n";
        out += "    Hold shift for more.\n";
        if (yamlReadable)
            out += "  states:\n    - hover\n    - pressed\n";
        out += "  title: \"Button \\\"" + n + "\\\"\"\n";
        out += "\n";
    }
    return out;
}

KSMLDocumentPtr parseKsml(const std::string& text)
{
    std::istringstream in(text);
    return KSMLDocument::parse(in, "/styles/shared.otui");
}

// Rounds of the small document read as many bytes as one of the large.
constexpr size_t kSmall = 256 * 1024;
constexpr size_t kLarge = 4 * 1024 * 1024;
constexpr int kSmallRounds = static_cast<int>(kLarge / kSmall);
// Ours is some twenty times quicker: it runs this often for each of yaml-cpp's runs.
constexpr int kOursRuns = 4;

// The parse, from text to tree, at both sizes beside yaml-cpp's. Arg 0: the trees are let go
// outside the timing (the parse alone); 1: inside (the parse and the release of its tree, where
// the allocator's work on megabytes of small blocks weighs in for both).
void BM_KsmlParseBesideYamlCpp(benchmark::State& state)
{
    const bool withRelease = state.range(0) != 0;
    const std::string small = styleEntries(kSmall, true);
    const std::string large = styleEntries(kLarge, true);
    // Both parsers must take the same trees, or the comparison says nothing.
    for (const std::string* text : { &small, &large }) {
        const size_t entries = YAML::Load(*text).size();
        if (entries != static_cast<size_t>(parseKsml(*text)->size())) {
            state.SkipWithError("yaml-cpp and KSML read different trees");
            return;
        }
    }

    std::vector<KSMLDocumentPtr> ksmlTrees;
    std::vector<YAML::Node> yamlTrees;
    // Untimed before every piece: the trees of the last one go, and the heap is handed back
    // whole, so that neither parser runs in the other's leftovers.
    auto settle = [&] {
        ksmlTrees.clear();
        yamlTrees.clear();
        malloc_trim(0);
    };
    constexpr auto cpu = FloorRatio::Timing::ThreadCpu;
    auto ksml = [&](const std::string* text, int rounds) {
        return [&, text, rounds] {
            settle();
            return FloorRatio::timed(cpu, [&] {
                for (int i = 0; i < rounds; ++i)
                    ksmlTrees.push_back(parseKsml(*text));
                if (withRelease)
                    ksmlTrees.clear();
            });
        };
    };
    auto yaml = [&](const std::string* text, int rounds) {
        return [&, text, rounds] {
            settle();
            return FloorRatio::timed(cpu, [&] {
                for (int i = 0; i < rounds; ++i)
                    yamlTrees.push_back(YAML::Load(*text));
                if (withRelease)
                    yamlTrees.clear();
            });
        };
    };

    FloorRatio smallLead("lead_256KB");
    FloorRatio largeLead("lead_4MB");
    for (auto _ : state) {
        smallLead.run(ksml(&small, kSmallRounds), yaml(&small, kSmallRounds), kOursRuns);
        largeLead.run(ksml(&large, 1), yaml(&large, 1), kOursRuns);
    }
    settle();
    smallLead.report(state, static_cast<double>(small.size()) * kSmallRounds);
    largeLead.report(state, static_cast<double>(large.size()));
    // 1 when the lead does not shrink at all with a sixteen times larger document.
    state.counters["ratio"] = largeLead.ratio() / smallLead.ratio();
}
BENCHMARK(BM_KsmlParseBesideYamlCpp)->Arg(0)->Arg(1)->ArgName("with_release")->Unit(benchmark::kMillisecond);

const std::string& styleDocument()
{
    static const std::string text = styleEntries(1024 * 1024, false);
    return text;
}

KSMLDocumentPtr parseStyles()
{
    std::istringstream in(styleDocument());
    return KSMLDocument::parse(in, "/styles/buttons.otui");
}

void BM_KsmlParse(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseStyles());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(styleDocument().size()));
}
BENCHMARK(BM_KsmlParse)->Unit(benchmark::kMillisecond);

void BM_KsmlEmit(benchmark::State& state)
{
    const KSMLDocumentPtr doc = parseStyles();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = doc->emit();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_KsmlEmit)->Unit(benchmark::kMillisecond);

} // namespace
