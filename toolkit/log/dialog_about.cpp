/*
 * Builds the about box from top to bottom in its constructor: a header with the scaled logo, a
 * grid with version and web site, a link to the library credits and the build revision. The logo
 * image is shared by all dialogs of the process, while its size is worked out for each dialog from
 * the caller's height and margin. The credits link only calls credits_callback, which
 * default_3rdparty_libs fills with a function that opens the credits dialog.
 */
#include "toolkit/log/dialog_about.h"

#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "toolkit/core/build_info.h"
#include "toolkit/log/library_credits.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/clickable_label.h"
#include "toolkit/widgets/label.h"

namespace zev
{
namespace
{
// Read once, when the first dialog is built, and kept for the process.
const QImage& logo_image()
{
    // The art is loaded before the resource path is read; a failed read leaves a null image, which
    // is kept as well and not tried again.
    static const QImage logo = [] {
        load_art();
        return QImage(QStringLiteral(":/images/logo.png"));
    }();
    return logo;
}

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font(QStringLiteral("FreeSansBold"), 11);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}
}  // namespace

// Fits the logo into a box whose width is practically unlimited, so the height normally decides. A
// 400x100 logo with height 97 and margin 17 gets a box height of 80 and, at aspect 4, the size
// 320x80; fractions are cut off. A null image yields an invalid QSize, which the constructor tests
// for.
QSize about_logo_size(const QImage& logo, int logo_height, int logo_margin)
{
    if (logo.isNull() || logo.height() <= 0)
        return {};
    constexpr int box_width = 999999;
    const int box_height = logo_height - logo_margin;
    const double aspect = double(logo.width()) / double(logo.height());
    if (aspect > double(box_width) / double(box_height))
        return {box_width, int(box_width / aspect)};
    return {int(aspect * box_height), box_height};
}

dialog_about::dialog_about(QWidget* parent, bool, const QString& header_style_sheet, int logo_height,
                           int logo_margin)
    : QDialog(parent)
{
    setFont(QFont(QStringLiteral("FreeSans"), 9));
    setObjectName(QStringLiteral("dialog_about"));
    // The first rule finds the dialog by the object name set above, so the two must change
    // together.
    setStyleSheet(QStringLiteral("#dialog_about{ background-color:rgb(47,47,47); }*{ color:rgb(198,213,210); }"));
    setWindowTitle(tr("About"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowContextHelpButtonHint));

    main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget;
    header->setFixedHeight(97);
    header->setObjectName(QStringLiteral("logobg"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(header_style_sheet);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    header_layout->addStretch();
    // An unreadable logo has no size to fit: the header shows its background alone.
    const QSize logo_size = about_logo_size(logo_image(), logo_height, logo_margin);
    if (logo_size.isValid())
    {
        auto* logo = new label;
        logo->setObjectName(QStringLiteral("logo"));
        logo->setStyleSheet(QStringLiteral("background-image:none; background-color:none;"));
        logo->setFixedSize(logo_size);
        // The function is stored in the label it points to, so the captured pointer lives as long
        // as it is needed.
        logo->paint_function = [logo](QPainter& painter) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(0, 0, logo->width(), logo->height()), logo_image());
        };
        header_layout->addWidget(logo);
    }
    header_layout->addStretch();
    main_layout->addWidget(header);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 0, 20, 0);
    grid->addWidget(caption(tr("Version:")), 0, 0);
    grid->addWidget(new QLabel(QCoreApplication::applicationVersion() + QStringLiteral(" - ") +
                               QString::number(QT_POINTER_SIZE * 8) + QStringLiteral(" Bit")),
                    0, 1, Qt::AlignLeft);
    grid->addWidget(caption(tr("Webseite:")), 1, 0);
    const QString domain = QCoreApplication::organizationDomain();
    // The one argument fills both %1 places, the link's target and its visible text.
    auto* site = new QLabel(QStringLiteral("<a style=\"color:#728a84;\" href=\"https://%1/\">%1</a>").arg(domain));
    site->setTextFormat(Qt::RichText);
    site->setOpenExternalLinks(true);
    grid->addWidget(site, 1, 1);
    main_layout->addLayout(grid, 1);

    main_layout->addSpacing(20);

    auto* credits = new clickable_label(tr("Click here for 3rd party library information"));
    credits->setObjectName(QStringLiteral("credits_link"));
    credits->underline_on_hover = true;
    credits->setMouseTracking(true);
    credits->setCursor(Qt::PointingHandCursor);
    credits->setStyleSheet(QStringLiteral("QLabel { text-decoration: none; }QToolTip { border:1px solid "
                                          "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47); }"));
    main_layout->addWidget(credits, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    connect(credits, &clickable_label::clicked, this, [this] {
        // Tested at the click, so the callback may be set after construction; while it is empty, a
        // click does nothing.
        if (credits_callback)
            credits_callback(this);
    });

    auto* revision = new QLabel(tr("Build revision") + QStringLiteral(" (") +
                                QString::fromStdString(build_info::application_revision()) + QStringLiteral(")"));
    revision->setObjectName(QStringLiteral("revision"));
    main_layout->addWidget(revision, 0, Qt::AlignHCenter);

    // The size is fixed last because the hint depends on everything added to the layout; a hinted
    // width of 300 becomes 360.
    setFixedHeight(sizeHint().height());
    setFixedWidth(int(sizeHint().width() * 1.2));
}

void dialog_about::default_3rdparty_libs(bool with_exiftool, bool with_image_libraries)
{
    // The flags are captured by value because the click comes after this call has returned. A
    // later call replaces the earlier choice.
    credits_callback = [with_exiftool, with_image_libraries](QWidget* about) {
        auto* credits = new dialog_3rd_part_lib_info(about);
        if (with_exiftool)
            credits->add_library(exiftool_library_entry());
        if (with_image_libraries)
        {
            credits->add_library(freeimage_library_entry());
            credits->add_library(little_cms_library_entry());
        }
        credits->exec();
    };
}
}  // namespace zev
