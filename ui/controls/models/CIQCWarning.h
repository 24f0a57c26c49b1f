#pragma once
// The process-wide switch for Core Image and Quartz Composer content: 0 no warning, 1 allowed with
// a caution sign, 2 switched off. Read once from the user defaults ("CIQCWarningKeyv2", 2 when
// absent) on first use. warningType: any thread (render and loading threads read it).
// setWarningType: main thread; only a change is stored, synchronised and posted.
#include <QString>

class CIQCWarning {
public:
    static constexpr const char* kDefaultsKey = "CIQCWarningKeyv2";
    static constexpr const char* kNotification = "CIQCWarningNotification";

    static int warningType();
    static void setWarningType(int type);
};
