#include "src/shell/speech.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/process.h"
#include "base/text.h"

namespace zelvo::shell {
namespace {

constexpr char kSpeechProgram[] = "spd-say";
// The cancelling run is waited for on the main thread; a tool that hangs must
// not freeze every window.
constexpr std::chrono::seconds kCancelLimit{5};

void cancel_speech() {
    process::Command command{.program = kSpeechProgram, .args = {"-C"}};
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    // Best effort: when nothing is being said there is nothing to stop.
    (void)process::run(command, kCancelLimit);
}

}  // namespace

std::optional<std::string> tts_engine_probe() {
    process::Command command{.program = "which", .args = {kSpeechProgram}};
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    auto outcome = process::run(command);
    if (outcome && outcome->success())
        return std::string(kSpeechProgram);
    return std::nullopt;
}

std::int32_t speech_rate_percent(std::optional<double> rate) {
    double requested = rate.value_or(1.0);
    if (std::isnan(requested))
        return 0;
    // Limited before narrowing, so no value is out of float's range.
    float r = static_cast<float>(std::min(std::max(requested, 0.1), 2.0));
    float p = std::round((r - 1.0f) * 100.0f);
    return std::clamp(static_cast<std::int32_t>(p), -100, 100);
}

std::string speech_language(std::string_view lang) { return std::string(lang.substr(0, lang.find_first_of("-_"))); }

std::string_view spoken_text(std::string_view text) {
    std::size_t scalars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool starts_scalar = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts_scalar && scalars++ == kSpokenLimit)
            return text.substr(0, i);
    }
    return text;
}

std::optional<std::vector<std::string>> speech_arguments(std::string_view text, std::optional<std::string> const& lang,
                                                         std::optional<double> rate) {
    auto spoken = spoken_text(text);
    if (text::trim(spoken).empty())
        return std::nullopt;
    std::vector<std::string> args{"-r", std::to_string(speech_rate_percent(rate))};
    if (lang) {
        args.push_back("-l");
        args.push_back(speech_language(*lang));
    }
    // A text such as "-C" or "--help" is words to say, not options.
    args.push_back("--");
    args.emplace_back(spoken);
    return args;
}

Answer tts_available(Call&) {
    if (!TTS_PROBE.probed) {
        TTS_PROBE.available = tts_engine_probe().has_value();
        TTS_PROBE.probed = true;
    }
    return nlohmann::json(TTS_PROBE.available);
}

Answer tts_speak(Call& call) {
    ZELVO_TRY(text, call.args().text("text"));
    ZELVO_TRY(lang, call.args().optional_text("lang"));
    ZELVO_TRY(rate, call.args().optional_number("rate"));
    auto program = tts_engine_probe();
    if (!program)
        return refuse("no tts backend");
    auto args = speech_arguments(text, lang, rate);
    if (!args)
        return nlohmann::json(nullptr);
    cancel_speech();
    process::Command command{.program = *program, .args = std::move(*args)};
    command.out = process::Stream::Discard;
    command.err = process::Stream::Discard;
    auto started = process::start_detached(std::move(command));
    if (!started)
        return refuse(started.error().message);
    return nlohmann::json(nullptr);
}

Answer tts_stop(Call&) {
    if (tts_engine_probe())
        cancel_speech();
    return nlohmann::json(nullptr);
}

}  // namespace zelvo::shell
