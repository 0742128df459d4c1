/*
 * Shows one listen::Display at a time as the Listen window: text labels, a needle meter, a level
 * bar and the strum rows. Listening hands each changed display to showDisplay, which fills the
 * labels and passes the display on to Meter and LevelBar; these repaint only when what they draw
 * would change. Speech takes a separate path: the labels keep Qt quiet about new texts, and
 * announce tells the screen reader instead. Fonts are fitted once the event loop runs and again
 * when font, style or screen changes. Closing by button, Escape or title bar ends in closeEvent,
 * whose signal lets Listening shut the device down.
 */
#include "frmListen.h"

#include "CaptionFit.h"
#include "ListenLayout.h"
#include "MeterShapes.h"
#include "Pictures.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace tonewick {

namespace ll = listen::layout;

namespace {

QString text(std::string_view utf8)
{
    // The size is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QColor colour(ll::Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

template <typename W> W* place(W* widget, const ll::Control& c)
{
    widget->setObjectName(text(c.name));
    widget->setGeometry(c.left, c.top, c.width, c.height);
    return widget;
}

QFont fontOf(const ll::Font& f)
{
    // Starts from the application's font, so a table entry with an empty face keeps the desktop's
    // family and sets only size and weight.
    QFont font = QApplication::font();
    if (!f.face.empty())
        font.setFamilies({text(f.face)});
    font.setPointSize(f.points);
    font.setWeight(QFont::Weight(f.weight));
    return font;
}

Qt::Alignment alignmentOf(ll::Align a)
{
    switch (a) {
    case ll::Align::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case ll::Align::Centre: return Qt::AlignCenter;
    case ll::Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    }
    // Reached only by a value outside the enumeration; without a default case the compiler can
    // still warn of an unhandled enumerator.
    return Qt::AlignCenter;
}

// A label that a screen reader reads as it is, but is told of only when
// frmListen::announce says: Qt tells every text set on a label of no
// accessible name, fifty times a second here.
class SpokenLabel : public QLabel {
public:
    SpokenLabel(const char* whenEmpty, QWidget* parent) : QLabel(parent), whenEmpty_(QString::fromUtf8(whenEmpty))
    {
        // Any name keeps Qt quiet; what is read comes from spoken().
        setAccessibleName(whenEmpty_);
    }
    QString spoken() const { return text().isEmpty() ? whenEmpty_ : text(); }

private:
    QString whenEmpty_;
};

// Answers a name request with the label's present text, since the accessible name set on the
// widget is a fixed phrase that never follows the text. The cast in it relies on the constructor
// accepting nothing but a SpokenLabel.
class SpokenLabelAccessible : public QAccessibleWidget {
public:
    explicit SpokenLabelAccessible(SpokenLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const SpokenLabel*>(widget())->spoken();
        return QAccessibleWidget::text(t);
    }
};

// Tested by cast, not by the class name given: SpokenLabel has no Q_OBJECT, so Qt knows it as a
// QLabel. Null for other objects leaves them to Qt's other factories.
QAccessibleInterface* spokenLabelAccessible(const QString&, QObject* object)
{
    if (auto* label = dynamic_cast<SpokenLabel*>(object))
        return new SpokenLabelAccessible(label);
    return nullptr;
}

QLabel* label(QWidget* parent, const ll::Control& c, const ll::Font& font, ll::Align align, const char* whenEmpty)
{
    // The factory serves the whole process: installed once.
    static const bool installed = (QAccessible::installFactory(spokenLabelAccessible), true);
    Q_UNUSED(installed);
    auto* l = place(new SpokenLabel(whenEmpty, parent), c);
    l->setFont(fontOf(font));
    l->setAlignment(alignmentOf(align));
    return l;
}

// The widest text each label may show, for the size of its font.
const QString kWidestString = QStringLiteral("3rd - C");
// keepTextsWhole measures these samples, not the live texts, so a label that gains a wider wording
// needs a wider sample here too.
const QString kWidestNote = QStringLiteral("Note A#4");
const QString kWidestCents = QStringLiteral("+8888.8 cents");
const QString kWidestHz = QStringLiteral("8888.8 Hz");
const QString kWidestStatus = QStringLiteral("Tune down, last heard");
const QString kWidestStrumRow = QStringLiteral("2nd - E: +50.0 cents, Tune down");

} // namespace

// The scale from -50 to +50 cents with its numbers and its ends' words, the
// in-tune band and the needle, drawn on the screen's device pixels so that
// every line is whole and sharp.
class Meter : public QWidget {
public:
    explicit Meter(QWidget* parent) : QWidget(parent)
    {
        setAccessibleName(QStringLiteral("Tuning meter"));
        setAccessibleDescription(
            QStringLiteral("A needle from -50 cents, flat, to +50 cents, sharp; the middle is in tune"));
    }

    void setNeedle(const listen::Display& d)
    {
        // Drawn again only where the needle moves by a device pixel: a
        // reading changes fifty times a second, mostly by less.
        const qreal ratio = devicePixelRatioF();
        // The needle's place in whole device pixels, with the width rounded as in paintEvent: 101
        // wide at a ratio of 1.5 is 151.5, taken as 152. Both must round alike, or the comparison
        // would judge a different scale from the one painted.
        const auto at = [&](double c) {
            return ll::meterX(c, int(std::lround(width() * ratio)), listen::devicePixels(ll::kMeterMargin, ratio));
        };
        // Compared with the display last painted, not the last one received: shown_ stays as it is
        // when nothing is drawn, so a slow drift of tiny steps still adds up to a pixel and gets
        // its repaint. Any further field that changes the meter's picture must join this test.
        if (d.needleShown == shown_.needleShown && at(d.needleCents) == at(shown_.needleCents)
            && d.inTune == shown_.inTune && d.dimmed == shown_.dimmed && d.beyond == shown_.beyond)
            return;
        shown_ = d;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        const int w = int(std::lround(width() * ratio)), h = int(std::lround(height() * ratio));
        // The texts in the widget's own pixels, their boxes from device pixels.
        painter.setFont(fontOf(ll::meterFont));
        painter.setPen(colour(ll::scaleColour));
        painter.fillRect(rect(), colour(ll::meterBackground));
        painter.save();
        // Device pixels from here on; rectangles only, never smoothed.
        painter.scale(1 / ratio, 1 / ratio);
        for (const listen::Shape& s : listen::meterShapes(shown_, w, h, ratio))
            painter.fillRect(s.left, s.top, s.width, s.height, colour(s.colour));
        // Undoes the scaling before the texts are drawn; under it the font would shrink as well,
        // to half its size at a ratio of 2. The boxes are divided by the ratio instead, so one 40
        // device pixels wide becomes 20.
        painter.restore();
        for (const listen::MeterText& t : listen::meterTexts(w, h, ratio))
            painter.drawText(QRectF(t.left / ratio, t.top / ratio, t.width / ratio, t.height / ratio),
                             int(alignmentOf(t.align)), QString::fromStdString(t.text));
    }

private:
    listen::Display shown_;
};

// The input's level: a bar, whose accessible name says what it is and whose
// description the level in whole dB.
class LevelBar : public QWidget {
public:
    // Described from an empty display at first, so that a screen reader finds a level before the
    // first setLevel.
    explicit LevelBar(QWidget* parent) : QWidget(parent)
    {
        setAccessibleName(text(ll::lblLevel.caption));
        setAccessibleDescription(QString::fromStdString(listen::levelText(shown_)));
    }

    void setLevel(const listen::Display& d)
    {
        const qreal ratio = devicePixelRatioF();
        // The last shape's width in device pixels is taken as the length of the bar; with two
        // shapes or fewer the bar counts as empty.
        const auto filled = [&](const listen::Display& of) {
            const std::vector<listen::Shape> s = listen::levelShapes(of, int(std::lround(width() * ratio)),
                                                                     int(std::lround(height() * ratio)), ratio);
            return s.size() > 2 ? s.back().width : 0;
        };
        // As in Meter, shown_ moves on only with a repaint, so small changes add up. The spoken
        // description changes together with the bar.
        if (filled(d) == filled(shown_))
            return;
        shown_ = d;
        setAccessibleDescription(QString::fromStdString(listen::levelText(d)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        // Stays scaled to the end, as no text follows here.
        painter.scale(1 / ratio, 1 / ratio);
        for (const listen::Shape& s :
             listen::levelShapes(shown_, int(std::lround(width() * ratio)), int(std::lround(height() * ratio)), ratio))
            painter.fillRect(s.left, s.top, s.width, s.height, colour(s.colour));
    }

private:
    listen::Display shown_;
};

frmListen::frmListen(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(text(ll::kTitle));
    setWindowIcon(pictures::instrumentIcon());
    setFixedSize(ll::kClientWidth, ll::kClientHeight);

    string_ = label(this, ll::lblString, ll::stringFont, ll::stringAlign, "No string heard");
    note_ = label(this, ll::lblNote, ll::noteFont, ll::noteAlign, "No note heard");
    meter_ = place(new Meter(this), ll::picMeter);
    cents_ = label(this, ll::lblCents, ll::readingFont, ll::centsAlign, "No cents");
    hz_ = label(this, ll::lblHz, ll::readingFont, ll::hzAlign, "No frequency");
    status_ = label(this, ll::lblStatus, ll::statusFont, ll::statusAlign, "Not in tune");
    status_->setWordWrap(true);
    advice_ = label(this, ll::lblAdvice, ll::adviceFont, ll::adviceAlign, "No advice");
    advice_->setWordWrap(true);
    levelCaption_ = place(new QLabel(text(ll::lblLevel.caption), this), ll::lblLevel);
    levelCaption_->setFont(fontOf(ll::meterFont));
    levelCaption_->setAlignment(alignmentOf(ll::levelAlign));
    level_ = place(new LevelBar(this), ll::picLevel);
    // Hidden here because showDisplay switches the rows only when strumShown changes, which the
    // first display need not do.
    for (std::size_t i = 0; i < strumRows_.size(); ++i) {
        strumRows_[i] = label(this, ll::lblStrumRows[i], ll::strumFont, ll::strumAlign, "Not heard");
        strumRows_[i]->hide();
    }
    close_ = place(new QPushButton(text(ll::cmdClose.caption), this), ll::cmdClose);
    // With the focus set below, Enter presses this button.
    close_->setAutoDefault(true);
    close_->setDefault(true);
    close_->setFocus();
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    // From here on event() may fit the fonts; before this the label pointers are not all set. The
    // first showDisplay also has to wait until every control exists, since it writes to them all.
    built_ = true;
    listen::Display waiting;
    waiting.statusText = "Pluck a string";
    showDisplay(waiting);
    // Queued, so it runs from the event loop after construction, and is dropped if the window is
    // destroyed first.
    QMetaObject::invokeMethod(this, &frmListen::keepTextsWhole, Qt::QueuedConnection);
}

void frmListen::showDisplay(const listen::Display& d)
{
    shown_ = d;
    string_->setText(QString::fromStdString(d.stringText));
    note_->setText(QString::fromStdString(d.noteText));
    cents_->setText(QString::fromStdString(d.centsText));
    hz_->setText(QString::fromStdString(d.hzText));
    status_->setText(QString::fromStdString(d.statusText));
    advice_->setText(QString::fromStdString(d.adviceText));
    // A palette set is a repaint, even an unchanged one: only on a change.
    if (d.dimmed != dimmed_) {
        dimmed_ = d.dimmed;
        // Starts from the window's own palette, so that ending the dimming gives the four labels
        // their normal colour back. Status and advice are never dimmed.
        QPalette p = palette();
        if (d.dimmed)
            p.setColor(QPalette::WindowText, colour(ll::dimmedColour));
        for (QLabel* l : {string_, note_, cents_, hz_})
            l->setPalette(p);
    }
    meter_->setNeedle(d);
    level_->setLevel(d);
    for (std::size_t i = 0; i < strumRows_.size(); ++i) {
        const listen::StrumRow& r = d.strumRows[i];
        QLabel* row = strumRows_[i];
        const QString t = QString::fromStdString(r.text);
        if (row->text() != t)
            row->setText(t);
        // Not heard outranks in tune: a row's inTune counts only once its string was heard. A
        // heard string out of tune takes the window's ordinary text colour.
        const QColor c = !r.heard ? colour(ll::strumNotHeardColour)
            : r.inTune            ? colour(ll::strumInTuneColour)
                                  : palette().color(QPalette::WindowText);
        if (row->palette().color(QPalette::WindowText) != c) {
            QPalette p = row->palette();
            p.setColor(QPalette::WindowText, c);
            row->setPalette(p);
        }
    }
    if (d.strumShown != strumShown_) {
        strumShown_ = d.strumShown;
        // The strum rows take the place of the single reading; status, advice and level stay in
        // both views. The list's type is spelled out because Meter and QLabel pointers do not
        // deduce to one type.
        for (QWidget* w : std::initializer_list<QWidget*>{string_, note_, meter_, cents_, hz_})
            w->setVisible(!strumShown_);
        for (QLabel* row : strumRows_)
            row->setVisible(strumShown_);
    }
}

void frmListen::announce(const QString& said)
{
    if (said.isEmpty())
        return;
    // What changed, as a screen reader follows a label: its name.
    for (QLabel* l :
         {string_, note_, cents_, hz_, status_, advice_, strumRows_[0], strumRows_[1], strumRows_[2], strumRows_[3]}) {
        // Sent for hidden labels too. The level's caption is left out, as its text never changes.
        QAccessibleEvent event(l, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Hands over the sentence itself where Qt offers announcements; before that, a screen reader
    // has only the name changes above.
    QAccessibleAnnouncementEvent event(this, said);
    QAccessible::updateAccessibility(&event);
#endif
    emit announced(said);
}

void frmListen::keepTextsWhole()
{
    if (!built_)
        return;
    const auto fit = [this](QLabel* l, const ll::Font& f, const QString& widest) {
        // Fitted from the table's font each time, not from the label's present one, so a font once
        // made smaller can grow back when the desktop's font or the screen changes.
        const QFont natural = fontOf(f);
        const TextRoom room{widest, QRectF(l->contentsRect()), int(l->alignment())};
        const QFont before = l->font();
        const QFont now = wholeFont(l, natural, room);
        tellFit(l, widest, natural, before, now);
        // The FontChange this causes goes to the label, not to the window, so event() does not
        // start another round of fitting.
        l->setFont(now);
    };
    fit(string_, ll::stringFont, kWidestString);
    fit(note_, ll::noteFont, kWidestNote);
    fit(levelCaption_, ll::meterFont, text(ll::lblLevel.caption));
    fit(cents_, ll::readingFont, kWidestCents);
    fit(hz_, ll::readingFont, kWidestHz);
    fit(status_, ll::statusFont, kWidestStatus);
    for (QLabel* row : strumRows_)
        fit(row, ll::strumFont, kWidestStrumRow);
}

bool frmListen::event(QEvent* event)
{
    // The base class takes the event first, so the texts are measured after the widget has dealt
    // with the change.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
    case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange:
#endif
        keepTextsWhole();
        break;
    default: break;
    }
    return handled;
}

void frmListen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Through close(), as the button does, so that closeEvent runs and closed is emitted.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmListen::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A refused close leaves the window open and must not stop the listening. The signal goes out
    // while the window is still inside its own event, so a receiver may not delete it on the spot;
    // Listening connects it queued and then uses deleteLater.
    if (event->isAccepted())
        emit closed();
}

} // namespace tonewick
