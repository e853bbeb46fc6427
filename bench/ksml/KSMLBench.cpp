// Parse and emit throughput on a style-like document of about 1 MB: many top-level widget
// styles, each with plain properties, state sub-nodes, an inline list and a text block.
#include <framework/ksml/KSMLDocument.h>

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

const std::string& styleDocument()
{
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < 1024 * 1024; ++i) {
            const std::string n = std::to_string(i);
            out += "Button" + n + " < UIWidget\n"
                   "  font: verdana-11px-antialised\n"
                   "  color: #dfdfdf\n"
                   "  size: 106 " + n + "\n"
                   "  text-offset: 0 0\n"
                   "  image-source: /images/ui/button" + n + "\n"
                   "  image-border: 5\n"
                   "  anchors: [left, right, \"top, bottom\"]\n"
                   "  // hover and pressed states\n"
                   "  $hover !disabled:\n"
                   "    image-source: /images/ui/button_hover\n"
                   "    color: #ffffff\n"
                   "  $pressed:\n"
                   "    image-source: /images/ui/button_down\n"
                   "    text-offset: 1 1\n"
                   "  $disabled:\n"
                   "    color: #dfdfdf88\n"
                   "  tooltip: |\n"
                   "    Press to continue.\n"
                   "    Hold shift for more.\n"
                   "  title: \"Button \\\"" + n + "\\\"\"\n"
                   "\n";
        }
        return out;
    }();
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
