#pragma once
// The service's regional settings (Brazilian by default) and every text form built from them:
// log time stamps, column text forms, numbers read from devices. This is the one place that knows
// the separators and the date and time layouts.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace syncservice::regional {

struct Formats {
    char dateSeparator = '/';    // dd/mm/yyyy
    char timeSeparator = ':';    // hh:nn:ss
    char decimalSeparator = ',';
};
const Formats& formats();

struct DateTime {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

DateTime nowLocal();
std::string formatDate(const DateTime& dt);            // "dd/mm/yyyy"
std::string formatTime(const DateTime& dt);            // "hh:nn:ss"
// Short date, a blank, long time; the date alone when the time is exactly midnight.
std::string formatDateTime(const DateTime& dt);
std::string formatInteger(std::int64_t v);
// Shortest digits that read back as the same double, decimal comma, no exponent, no thousands.
std::string formatDouble(double v);
// A decimal written with '.' by a database or driver ("12.50", "-0.5", "3") in the service's form:
// trailing fraction zeros dropped, decimal comma ("12,5", "-0,5", "3").
std::string formatDecimalText(std::string_view plain);
// A number with exactly `places` decimals, rounded half away from zero on its shortest decimal
// digits (2.675 gives "2,68"), decimal comma, and the thousands separator '.' when `thousands`:
// the "#,##0.00" picture of money texts ("1.234,50", "-1.234,50", "0,00").
std::string formatFixed(double v, int places, bool thousands);
// formatFixed on a decimal written with '.' ("1234.505"), rounded on its exact digits.
std::string formatFixedText(std::string_view plain, int places, bool thousands);
// Reads a number the way the devices write it: decimal comma (a '.' is accepted as well),
// optional sign, no thousands separators. Empty or invalid text gives nullopt.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace syncservice::regional
