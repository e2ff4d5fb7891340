// A remote order API on 127.0.0.1 as the service behaves for one account:
// it lists the background-removal models for the account's token, opens
// orders for the token and account id, keeps each order's image, asks the
// first poll of a result to come again later, and then answers with a mask
// of the image's red subject and its bounding boxes.
#pragma once

#include <QSet>
#include <QString>

#include "tests/ml/stellon_server_fixture.h"

namespace stellon_test
{
class FakeOrderApi
{
public:
    FakeOrderApi(QString token, QString account_id, int network_size = 64);

    // The connection string of the process served, over plain http on loopback.
    QString connectionString(const QString& process = QStringLiteral("CarBackgroundRemoval")) const;
    // Orders whose result has been answered.
    int results() const { return results_served; }

    StandInServer server;

private:
    Response permissions(const ReceivedRequest& request) const;
    Response create(const ReceivedRequest& request);
    Response submit(const ReceivedRequest& request);
    Response result(const ReceivedRequest& request);

    QString token;
    QString account_id;
    int network_size;
    int next_order = 1;
    QHash<QString, QByteArray> images;  // by order id; empty until submitted
    QSet<QString> polled;
    int results_served = 0;
};
}  // namespace stellon_test
