// What the tests of the calendar record rules share: the program's options
// with their defaults for the length of a test, date-times written and read
// as "2012-03-05 08:00:00", and an alarm or task put into a dataset field by
// field.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/date_formats.h"
#include "foundation/options/comun.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "tests/foundation/scripted_boxes.h"

namespace vesora::testing {

// The option record with its defaults (planner alarms 1 minute, tasks 60
// minutes, anniversary alarms at 07:00, normal priority, with sound), and
// French date and time formats ("05/03/2012", "08:30") whatever the
// machine's locale; the locale's formats come back afterwards.
class TDefaultOptions {
public:
    TDefaultOptions() {
        Comun::Initialize(Environment, Boxes);
        UtilSistema::SetupDateFormats("dd/MM/yyyy", "HH:mm");
    }
    ~TDefaultOptions() {
        UtilSistema::SetupDateFormats();
        Comun::Finalize();
    }
    // The value lists empty, as before the program has loaded them, until
    // Reload (which also puts the option record back to its defaults).
    void Unload() { Comun::Finalize(); }
    void Reload() { Comun::Initialize(Environment, Boxes); }

private:
    class TEnvironment : public TOptionEnvironment {
    public:
        int ActiveMonitorWidth() const override { return 1280; }
        std::uint32_t UserLanguageId() const override { return 1036; }
        std::string CurrencySymbol() const override { return "€"; }
        TDateTime Now() const override { return EncodeDate(2012, 3, 5); }
        std::uint32_t Random(std::uint32_t) override { return 0; }
    } Environment;
    TScriptedBoxes Boxes;
};

inline TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    TTimeStamp stamp = DateTimeToTimeStamp(EncodeDate(year, month, day));
    stamp.Time = ((hour * 60 + minute) * 60 + second) * 1000 + ms;
    return TimeStampToDateTime(stamp);
}

// "2012-03-05 08:00:00"; "-" for a null field.
inline std::string Text(TDateTime value) {
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    int y, m, d;
    DecodeDate(TimeStampToDateTime({0, stamp.Date}), y, m, d);
    const int s = stamp.Time / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, s / 3600, s / 60 % 60, s % 60);
    return text;
}
inline std::string Text(const TField& field) { return field.IsNull() ? "-" : Text(field.AsDateTime()); }
// A date field and a time field read as one moment.
inline std::string Moment(TDataSet& record, const char* date, const char* time) {
    if (record.FieldByName(date)->IsNull()) return "-";
    return Text(record.FieldByName(date)->AsDateTime() + record.FieldByName(time)->AsDateTime());
}

using TValues = std::map<std::string, Variant>;

// Sets the fields of the record being edited or inserted.
inline void Fill(TDataSet& record, const TValues& values) {
    for (const auto& [name, value] : values) {
        if (value.IsNull())
            record.FieldByName(name)->Clear();
        else
            record.FieldByName(name)->SetValue(value);
    }
}

inline Variant When(TDateTime value) { return Variant::FromDateTime(value); }

// What a host heard, without the datasets' openings and closings (the
// common stamp of a post looks for the record's spreadsheet).
inline std::vector<std::string> HostCalls(const std::vector<std::string>& log) {
    std::vector<std::string> calls;
    for (const std::string& entry : log)
        if (entry.rfind("open ", 0) != 0 && entry.rfind("close ", 0) != 0) calls.push_back(entry);
    return calls;
}

}  // namespace vesora::testing
