// Speech commands over the speech tool "spd-say"; where it is missing the
// pages keep their own speech.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/shell/command.h"

namespace zelvo::shell {

// Filled by the first tts_available and kept for the process; main thread only.
struct SpeechProbe {
    bool probed = false;
    bool available = false;
};
inline SpeechProbe TTS_PROBE;

inline constexpr std::size_t kSpokenLimit = 400;  // Unicode scalar values

// "spd-say" when "which" finds it; asked afresh on every call.
std::optional<std::string> tts_engine_probe();

// The "-r" value: the rate limited to 0.1..2.0 as a percentage off normal
// speed, -90..100; 0 for no rate or NaN.
std::int32_t speech_rate_percent(std::optional<double> rate);
// The primary part of a language tag: "fa-IR" and "fa_IR" give "fa".
std::string speech_language(std::string_view lang);
// At most the first kSpokenLimit characters of `text`.
std::string_view spoken_text(std::string_view text);
// The speaking run's arguments; none when there is nothing to say.
std::optional<std::vector<std::string>> speech_arguments(std::string_view text, std::optional<std::string> const& lang,
                                                         std::optional<double> rate);

Answer tts_available(Call& call);
Answer tts_speak(Call& call);
Answer tts_stop(Call& call);

}  // namespace zelvo::shell
