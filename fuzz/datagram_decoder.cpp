// What the monitor does with one datagram off the wire: decode it, count it, and show it in
// each of its three forms.
#include "tools/trevan-monitor/DatagramDecoder.h"
#include "tools/trevan-monitor/MonitorView.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MonitorView view("127.0.0.1:56244");
    const auto now = MonitorView::Clock::now();
    const std::string from = "127.0.0.1:40000";
    const DecodedDatagram d = DatagramDecoder::decode(data, size);
    if (d.valid != (size == DatagramDecoder::kLength && data[0] == DatagramDecoder::kType))
        std::abort();
    std::string json;
    if (d.valid) {
        view.recordValid(from, d.values, now);
        json = view.jsonLine(from, d.values);
        (void)view.textLine(from, d.values, now);
    } else {
        view.recordMalformed(from, d, now);
        json = view.malformedJsonLine(from, d);
        (void)view.malformedTextLine(from, d);
    }
    // Every JSON line is one well-formed object.
    if (!nlohmann::json::accept(json))
        std::abort();
    (void)view.liveLines(now, size ? 1 + data[0] % 200 : 80, size && (data[size - 1] & 1));
    return 0;
}
