#include "feed/manifest_security.h"

#include <array>
#include <limits>

#include "feed/manifest_json.h"
#include "platform/json_document.h"

namespace kst {

namespace {

using platform::JsonValue;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// count digits at text[at...], as a number; false when any is not a digit.
bool read_digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) {
    return false;
  }
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) {
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int days_in_month(int year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

void read_sequence(const JsonValue& manifest, ManifestSecurityFields& fields) {
  const JsonValue* value = manifest.find("sequence");
  if (value == nullptr) {
    return;
  }
  fields.sequence = platform::json_whole_number(*value);
  if (!fields.sequence) {
    fields.problem = L"\"sequence\" is not a whole number of at most 20 digits.";
  }
}

void read_expires(const JsonValue& manifest, ManifestSecurityFields& fields) {
  const JsonValue* value = manifest.find("expires");
  if (value == nullptr) {
    return;
  }
  if (value->is_string()) {
    fields.expires = parse_rfc3339_time(value->text);
  }
  if (!fields.expires) {
    fields.problem = L"\"expires\" is not an RFC 3339 date and time.";
  }
}

void read_keys(const JsonValue& manifest, ManifestSecurityFields& fields) {
  const JsonValue* value = manifest.find("keys");
  if (value == nullptr) {
    return;
  }
  if (!value->is_array()) {
    fields.problem = L"\"keys\" is not a list.";
    return;
  }
  for (const JsonValue& item : value->items) {
    if (!item.is_string()) {
      fields.problem = L"\"keys\" holds something other than key texts.";
      fields.keys.clear();
      return;
    }
    fields.keys.push_back(item.text);
  }
  fields.names_keys = true;
}

}  // namespace

ManifestSecurityFields read_manifest_security_fields(std::string_view body) {
  const std::optional<JsonValue> manifest = parse_manifest_document(body);
  return manifest ? read_manifest_security_fields(*manifest) : ManifestSecurityFields();
}

ManifestSecurityFields read_manifest_security_fields(const JsonValue& manifest) {
  ManifestSecurityFields fields;
  read_sequence(manifest, fields);
  read_expires(manifest, fields);
  read_keys(manifest, fields);
  return fields;
}

std::optional<std::int64_t> parse_rfc3339_time(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (text.size() < 20 || !read_digits(text, 0, 4, year) || text[4] != '-' ||
      !read_digits(text, 5, 2, month) || text[7] != '-' || !read_digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !read_digits(text, 11, 2, hour) ||
      text[13] != ':' || !read_digits(text, 14, 2, minute) || text[16] != ':' ||
      !read_digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t digits_start = at;
    while (at < text.size() && is_digit(text[at])) {
      ++at;
    }
    if (at == digits_start) {
      return std::nullopt;
    }
  }
  std::int64_t offset = 0;
  const std::string_view zone = text.substr(at);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else {
    int offset_hours = 0;
    int offset_minutes = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !read_digits(zone, 1, 2, offset_hours) ||
        zone[3] != ':' || !read_digits(zone, 4, 2, offset_minutes) || offset_hours > 23 ||
        offset_minutes > 59) {
      return std::nullopt;
    }
    offset = (std::int64_t{offset_hours} * 60 + offset_minutes) * 60;
    offset = zone[0] == '+' ? offset : -offset;
  }
  // A leap second counts as the second before the next minute.
  const std::int64_t seconds_of_day = hour * 3600 + minute * 60 + (second == 60 ? 59 : second);
  return days_from_civil(year, month, day) * 86400 + seconds_of_day - offset;
}

std::wstring format_utc_minute(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // civil_from_days
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  auto two = [](std::int64_t value) { return (value < 10 ? L"0" : L"") + std::to_wstring(value); };
  return std::to_wstring(year) + L"-" + two(month) + L"-" + two(day) + L" " + two(rest / 3600) + L":" +
         two(rest % 3600 / 60) + L" UTC";
}

}  // namespace kst
