// The calendar window's pages over a small fixture, at the size a person
// looks at. With VESORA_SCREENSHOT_DIR set each page is also saved there as
// a picture.
#include <gtest/gtest.h>

#include <QStackedWidget>
#include <cstdlib>

#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/calendar/calendar_window/form_calendario.h"
#include "platform/db/dataset.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// Sets up a calendar module whose time is pinned to 1 February 2027, 08:00, so the fixture dates
// and the pictures don't depend on the day of the run. The test fills three datasets, walks one
// window through its pages, then checks the row count of the window's query.
class CalendarScreens : public TEngineModuleTest {
protected:
    CalendarScreens() {
        // Both clocks must name the same instant: 8.0 / 24 is the day fraction for 08:00.
        Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
        Host.Clock = EncodeDate(2027, 2, 1) + 8.0 / 24;
        Comun::Options().chbParamVentanas = false;
        Avisos::InstallBoxes(&Boxes);
        // EXPECT rather than ASSERT, because ASSERT's bare return doesn't compile in a
        // constructor.
        EXPECT_TRUE(Module->OpenPermanentDatasets());
    }
    ~CalendarScreens() override {
        // Boxes belongs to the fixture, so the installed pointer is cleared before that object
        // dies.
        Avisos::InstallBoxes(nullptr);
        Module.reset();
    }
};

TEST_F(CalendarScreens, EveryPageOverAFixture) {
    const TDateTime today = EncodeDate(2027, 2, 1);
    // Dates count in days, with the time as the fraction: today + 2.375 is 3 February at 09:00,
    // matching Hora 0.375.
    Insert("BdAvisos", {{{"Descripcion", Variant(std::string("Réunion d'équipe"))},
                         {"Fecha", Variant(today + 2)},
                         {"FechaIniActual", Variant(today + 2.375)},
                         {"Hora", Variant(0.375)},
                         {"FActivo", Variant(true)},
                         {"Tipo", Variant(0)}},
                        {{"Descripcion", Variant(std::string("Dentiste"))},
                         {"Fecha", Variant(today)},
                         {"FechaIniActual", Variant(today + 0.6)},
                         {"Hora", Variant(0.6)},
                         {"FActivo", Variant(true)},
                         {"Tipo", Variant(0)}}});
    Insert("BdTareas", {{{"Descripcion", Variant(std::string("Déclaration d'impôts"))},
                         {"FechaClave", Variant(today + 10)},
                         {"FechaIniActual", Variant(today + 10.4)},
                         {"Estado", Variant(1)},
                         {"PorcHecho", Variant(40)},
                         {"Tipo", Variant(0)}}});
    Insert("BdFiestas",
           {{{"Mes", Variant(2)}, {"Dia", Variant(14)}, {"Fiesta", Variant(std::string("Saint-Valentin"))}}});
    // Declared after the inserts, and destroyed at the end of the body, before the fixture's
    // destructor resets the Module it was given.
    TFormCalendarioVesora window(nullptr, *Module, {});
    window.resize(1280, 800);
    window.show();
    const char* folder = std::getenv("VESORA_SCREENSHOT_DIR");
    for (int page = 0; page < 6; ++page) {
        window.ShowPage(page);
        EXPECT_EQ(window.PageControl->currentIndex(), page);
        // Without the variable the page switches are still checked; with it, the folder must
        // already exist, since save() won't create it.
        if (folder != nullptr) {
            EXPECT_TRUE(window.grab().save(QString::fromStdString(std::string(folder) + "/calendar_page" +
                                                                  std::to_string(page) + ".png")));
        }
    }
    // Four rows went in across the three datasets, but this query is expected to hold three.
    EXPECT_EQ(window.QryCalendarioHoy().RecordCount(), 3);
}

}  // namespace
}  // namespace vesora::testing
