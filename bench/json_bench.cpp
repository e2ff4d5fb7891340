// Reading and writing a document the size of a 64-point colour lookup table
// (262,144 entries of four numbers), beside QJsonDocument on the same text.
// Figures are bytes of JSON text per second.
#include <cstdio>
#include <string>

#include <QByteArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include "toolkit/core/json.h"

namespace
{
using zev::json::value;
using zev::json::value_type;

// The table has 64 * 64 * 64 = 262,144 entries. The divisor 63.0 used for the entries is this edge
// less one and has to change with it.
constexpr int edge = 64;

// Red runs fastest, then green, then blue, so an entry sits at r + 64 * g + 4096 * b: r 1, g 2, b
// 3 is entry 12,417. Dividing by 63 spreads the steps from 0.0 to 1.0 inclusive.
value make_table()
{
    value entries(value_type::array);
    entries.elements.reserve(edge * edge * edge);
    for (int b = 0; b < edge; ++b)
        for (int g = 0; g < edge; ++g)
            for (int r = 0; r < edge; ++r)
            {
                value entry(value_type::array);
                entry.elements = {value(r / 63.0), value(g / 63.0), value(b / 63.0), value(1.0)};
                entries.elements.push_back(std::move(entry));
            }
    value table = value::make_object("name", "bench", "uuid", "00000000-0000-0000-0000-000000000000", "title", "Benchmark",
                                     "program_name", "Veltrim", "author_name", "bench", "edge_length", edge);
    // The entries are moved in, not copied, so the large array exists only once.
    table.members.emplace_back("values", std::move(entries));
    return table;
}

const value& table()
{
    static const value made = make_table();
    return made;
}

// Written with the same arguments as the timed write below, and kept for the whole run so both
// readers parse identical text.
const std::string& table_text()
{
    static const std::string text = table().to_json(true, 0, "%f");
    return text;
}

void report_bytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void JsonReadZev(benchmark::State& state)
{
    const std::string& text = table_text();
    for (auto _ : state)
    {
        // The parsed tree dies at the end of each pass, so freeing it is timed too.
        value read = value::parse(text);
        benchmark::DoNotOptimize(read.members.size());
    }
    report_bytes(state, text.size());
}

void JsonReadQt(benchmark::State& state)
{
    // The conversion to Qt's byte array stays outside the loop.
    const QByteArray text = QByteArray::fromStdString(table_text());
    for (auto _ : state)
    {
        QJsonDocument read = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(read.isObject());
    }
    report_bytes(state, static_cast<size_t>(text.size()));
}

void JsonWriteZev(benchmark::State& state)
{
    const value& source = table();
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::string text = source.to_json(true, 0, "%f");
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    report_bytes(state, bytes);
}

void JsonWriteQt(benchmark::State& state)
{
    // Qt writes from its own parsed document. Each writer is rated by the length of the text it
    // produces itself, as the layouts may differ.
    const QJsonDocument source = QJsonDocument::fromJson(QByteArray::fromStdString(table_text()));
    size_t bytes = 0;
    for (auto _ : state)
    {
        QByteArray text = source.toJson(QJsonDocument::Indented);
        bytes = static_cast<size_t>(text.size());
        benchmark::DoNotOptimize(text.data());
    }
    report_bytes(state, bytes);
}

BENCHMARK(JsonReadZev)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonReadQt)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonWriteZev)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonWriteQt)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
