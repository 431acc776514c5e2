#pragma once

#include <JuceHeader.h>

// Every translatable text of the editor, English first and Japanese second, both UTF-8. A call site that
// reads a row directly takes column uiJapanese ? 1 : 0 at that moment, as tr does. "{}" marks where trFormat
// puts a value (rows 27, 28, 31, 32, 33).
inline constexpr int uiTextCount = 46;

// clang-format off
inline constexpr const char* uiTexts[uiTextCount][2] = {
    { "Thunderstorm", "雷雨" },
    { "Foggy", "霧" },
    { "Heavy snow", "大雪" },
    { "Snow", "雪" },
    { "Heavy rain", "大雨" },
    { "Rain", "雨" },
    { "Stormy wind", "暴風" },
    { "Freezing", "氷点下" },
    { "Scorching", "猛暑" },
    { "Cloudy", "曇り" },
    { "Clear", "晴れ" },
    { "Clear night", "晴れ (夜)" },
    { "Wind", "風" },
    { "gust", "突風" },
    { "Humidity", "湿度" },
    { "Rain", "雨" },
    { "Snow", "雪" },
    { "Cloud", "雲量" },
    { "Loading...", "取得中..." },
    { "(fixed)", "(固定)" },
    { "LIVE", "LIVE" },
    { "CACHED", "キャッシュ" },
    { "OFFLINE (last value)", "オフライン (前回の値)" },
    { "OFFLINE (fixed: sunny 20C)", "オフライン (固定: 晴れ 20C)" },
    { "locating...", "位置を取得中..." },
    { "fetching...", "天気を取得中..." },
    { "starting...", "起動中..." },
    { "updated {} min ago", "{}分前に更新" },
    { "updated {} h ago", "{}時間前に更新" },
    { "FROZEN", "固定中" },
    { "Location unknown (using Tokyo)", "位置を特定できません (東京を使用)" },
    { "Searching: {}", "検索中: {}" },
    { "City not found (or offline): {}", "都市が見つかりません (またはオフライン): {}" },
    { "Pick one: {}", "候補から選んでください: {}" },
    { "Settings", "設定" },
    { "Weather influence", "天気の影響度" },
    { "Mix", "ミックス" },
    { "Location", "場所" },
    { "City (e.g. Fuchu, Tokyo)", "都市名 (例: 府中, 東京)" },
    { "Set", "決定" },
    { "Auto (IP)", "自動 (IP)" },
    { "Refresh", "更新" },
    { "Language / 言語", "Language / 言語" },
    { "Auto", "自動" },
    { "Freeze weather", "天気を固定" },
    { "Weather is frozen at the moment you turned this on", "オンにした時点の天気で固定します" },
};
// clang-format on

// A row left out would leave the table's last entries null.
constexpr bool everyUiTextIsPresent()
{
    for (const auto& row : uiTexts)
        if (row[0] == nullptr || row[1] == nullptr)
            return false;
    return true;
}
static_assert (everyUiTextIsPresent(), "uiTexts needs all 46 rows");

// The row's text in the language chosen at the moment of the call. Rows must lie in 0 to 45.
juce::String tr (int row);

// The row's text with every "{}" replaced by value; the inserted value is not searched again.
juce::String trFormat (int row, const juce::String& value);
