#include "tests/support/standin_service.h"

#include <gtest/gtest.h>

#include "ml/direct_ml_service.h"
#include "ml/ml_integration.h"

namespace test_support
{
standin_process::standin_process(const QStringList& networks, const QStringList& arguments)
{
    QStringList all = arguments;
    for (const QString& network : networks)
        all << "--port" << network + "=0";
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(VELTRIM_ML_STANDIN, all);
    if (!process.waitForStarted(20000))
        return;
    while (true)
    {
        // Lines already buffered are taken before waiting, since the wait reports new output. The
        // 20 seconds count anew for each wait; on a timeout or an early exit is_started stays
        // false.
        if (!process.canReadLine() && !process.waitForReadyRead(20000))
            return;
        while (process.canReadLine())
        {
            const QStringList words = QString::fromUtf8(process.readLine()).simplified().split(' ');
            if (words.value(0) == "ready")
            {
                is_started = true;
                return;
            }
            if (words.value(0) == "listening" && words.size() == 3)
                ports.insert(words.at(1), quint16(words.at(2).toUInt()));
        }
    }
}

standin_process::~standin_process()
{
    process.kill();
    process.waitForFinished(20000);
}

void start_front_on(zev::ml_integration& front, const standin_process& standin, const QString& process)
{
    zev::ml_integration::register_metatypes();
    front.set_client_setup([&standin](MLServiceInterface* client) {
        auto* direct = qobject_cast<DirectMLService*>(client);
        ASSERT_NE(direct, nullptr);
        direct->setNetworkPorts({{DirectMLService::CarSegNet, standin.port("CarSegNet")},
                                 {DirectMLService::CarShadowGenNet, standin.port("CarShadowGenNet")}});
    });
    front.start("direct://127.0.0.1/" + process, 1);
}
}  // namespace test_support
