/*
 * Exercises the process table and the code names of MLServiceInterface, and the error slots of
 * MLServiceHandle, with no network involved. A stub service answers availability from a fixed set
 * of order codes. Entries are read from a service's table and then asked about availability with a
 * service passed by pointer, so one entry can be tried against several stubs. The handle tests
 * watch the finished signal to tell an error that ends the order from one that is only marked.
 */
#include "ml/ml_service_interface.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
using code = enums::StableOrderCode;
using process = enums::MLProcess;

// A client that reports a fixed set of codes available.
class fixed_service : public MLServiceInterface
{
public:
    explicit fixed_service(QSet<code> codes) : available(std::move(codes)) {}
    bool isOrderCodeAvailable(code c) const override { return available.contains(c); }
    // The overrides from here on are inert: no definition, no codes, no handle. The tests
    // therefore depend on nothing but the availability answer above.
    std::optional<MLServiceIODef> serviceDefinition(code) const override { return std::nullopt; }
    QList<code> supportedOrderCodes() const override { return {}; }
    bool isAvailable() const override { return true; }
    MLServiceHandle* createNewOrder(code, task_info*) override { return nullptr; }
    void submitOrderData(MLServiceHandle*, QByteArray) override {}

    QSet<code> available;
};

// One expected table entry. The codes are compared as sets, so their order in the table does not
// matter.
struct process_row
{
    process key;
    QSet<code> sd;
    QSet<code> hd;
};

TEST(MLServiceInterface, ProcessTableNamesEachProcessCodes)
{
    // The stub offers no codes, yet the table is expected to be full: its contents do not depend
    // on what is available.
    const fixed_service service({});
    const QList<process_row> rows{
        {process::CarBackgroundRemoval, {code::Car_BackgroundRemoval_Studio_SD}, {code::Car_BackgroundRemoval_Studio_HD}},
        {process::CarBackgroundRemovalWithShadowGen,
         {code::Car_BackgroundRemoval_Studio_SD, code::Car_ShadowGen},
         {code::Car_BackgroundRemoval_Studio_HD}},
        {process::TavioBackgroundRemoval, {code::Tavio_BackgroundRemoval}, {code::Tavio_BackgroundRemoval}},
        {process::GenericBackgroundRemoval, {code::Generic_Background_Removal_SD}, {code::Generic_Background_Removal_HD}},
        {process::FashionBackgroundRemoval, {code::Fashion_Background_Removal_SD}, {code::Fashion_Background_Removal_HD}},
    };
    // Comparing the sizes makes a process added to the table without a row here fail the test.
    ASSERT_EQ(service.process_table.size(), rows.size());
    for (const process_row& row : rows)
    {
        // A missing key yields a default entry, so it shows up below as a mismatch of the code
        // sets, with the process number in the message.
        const auto entry = service.process_table.value(row.key);
        EXPECT_EQ(entry.sd_codes, row.sd) << int(row.key);
        EXPECT_EQ(entry.hd_codes, row.hd) << int(row.key);
        EXPECT_TRUE(entry.has_hd) << int(row.key);
    }
}

TEST(MLServiceInterface, HdAndSdAvailabilityFollowTheAvailableCodes)
{
    // This process has the same code for SD and HD, so that single code is enough for HD.
    const fixed_service person({code::Tavio_BackgroundRemoval});
    EXPECT_TRUE(person.process_table.value(process::TavioBackgroundRemoval).isHdAvailable(&person));

    // The entry is a copy and outlives the temporary service it came from. The service that counts
    // is the one passed to each call.
    const auto car_with_shadow = fixed_service({}).process_table.value(process::CarBackgroundRemovalWithShadowGen);
    // The HD set of this process holds only the studio HD code, yet HD is expected to be refused
    // here because the shadow code, listed in the SD set, is absent. Looking at hd_codes alone
    // would not give this result.
    const fixed_service missing_shadow({code::Car_BackgroundRemoval_Studio_SD, code::Car_BackgroundRemoval_Studio_HD});
    const fixed_service all({code::Car_BackgroundRemoval_Studio_SD, code::Car_BackgroundRemoval_Studio_HD,
                             code::Car_ShadowGen});
    const fixed_service sd_only({code::Car_BackgroundRemoval_Studio_SD, code::Car_ShadowGen});
    EXPECT_FALSE(car_with_shadow.isHdAvailable(&missing_shadow));
    EXPECT_TRUE(car_with_shadow.isHdAvailable(&all));
    EXPECT_FALSE(car_with_shadow.isHdAvailable(&sd_only));
    EXPECT_TRUE(car_with_shadow.isSdAvailable(&sd_only));
    EXPECT_FALSE(car_with_shadow.isSdAvailable(&missing_shadow));
    // Without a service nothing is available; the null pointer must give false, not a crash.
    EXPECT_FALSE(car_with_shadow.isHdAvailable(nullptr));
    EXPECT_FALSE(car_with_shadow.isSdAvailable(nullptr));

    // A process missing from the table reads as an entry without codes.
    EXPECT_FALSE(all.process_table.value(static_cast<process>(9)).isHdAvailable(&all));
}

TEST(MLServiceInterface, OrderCodeNameIsTheEnumeratorKey)
{
    EXPECT_EQ(MLServiceInterface::orderCodeName(code::Car_ShadowGen), "Car_ShadowGen");
    EXPECT_EQ(MLServiceInterface::orderCodeName(code::Fashion_Background_Removal_HD), "Fashion_Background_Removal_HD");
    // No enumerator has the value 8, and the name must then be null, which is stricter than empty.
    EXPECT_TRUE(MLServiceInterface::orderCodeName(static_cast<code>(8)).isNull());
}

TEST(MLServiceHandle, ErrorSlotsMarkAndFinish)
{
    MLServiceHandle handle;
    EXPECT_TRUE(handle.ok);
    EXPECT_EQ(handle.definition.input.width, -1);
    // A spy records only what is emitted after its construction, so it has to exist before the
    // first slot is called.
    QSignalSpy finished(&handle, &MLServiceHandle::finished);

    handle.finish_with_error("refused");
    EXPECT_FALSE(handle.ok);
    EXPECT_EQ(handle.error_message, "refused");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<MLServiceHandle*>(), &handle);

    // Marking replaces the earlier message with an empty one and does not emit finished: the count
    // stays at the 1 left by finish_with_error.
    handle.mark_error();
    EXPECT_FALSE(handle.ok);
    EXPECT_TRUE(handle.error_message.isEmpty());
    EXPECT_EQ(finished.size(), 1);
}
}  // namespace
