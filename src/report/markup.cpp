/*
 * Parses the program's small text markup (b, u, br and font tags, and the entities &lt;, &gt; and
 * &amp;) into runs of text that share one style, and converts markup to plain text or HTML.
 * parseMarkup scans the text once, keeping counters for bold and underline and a stack of colours.
 * tagAt and entityAt recognise what starts at a position, and anything they do not recognise is
 * kept as literal text. escapeMarkup and redMarking build markup from plain text.
 */
#include "report/report.h"

#include <QRegularExpression>

#include <optional>
#include <utility>

namespace kln2::report {

namespace {

// One tag of the markup at `pos` ("<b>", "</FONT>", "<font color=#ff0000>", "<br/>"), or nothing
// when the "<" there starts no tag of ours.
struct Tag {
    // kind None means no tag was found; length is the whole tag's size, so the parser can skip
    // past it; color stays invalid when a FONT tag names none.
    enum Kind { None, Bold, Underline, Font, Break } kind = None;
    bool closing = false;
    QColor color;
    qsizetype length = 0;
};

Tag tagAt(const QString &text, qsizetype pos) {
    // \G anchors the match at pos. Tag names must be whole words, so "<bold>" is no tag and stays
    // text, while "< / FONT >" and "<br/>" are tags. A colour is #rrggbb or letters only.
    static const QRegularExpression re(
        QStringLiteral(R"(\G<\s*(/?)\s*(b|u|br|font)\b\s*(?:color\s*=\s*["']?(#[0-9a-f]{6}|[a-z]+)["']?\s*)?/?\s*>)"),
        QRegularExpression::CaseInsensitiveOption);
    Tag tag;
    const QRegularExpressionMatch m = re.match(text, pos);
    if (!m.hasMatch())
        return tag;
    const QString name = m.captured(2).toLower();
    tag.closing = !m.captured(1).isEmpty();
    tag.length = m.capturedLength(0);
    if (name == QLatin1String("b"))
        tag.kind = Tag::Bold;
    else if (name == QLatin1String("u"))
        tag.kind = Tag::Underline;
    else if (name == QLatin1String("br"))
        tag.kind = Tag::Break;
    else {
        tag.kind = Tag::Font;
        // A colour name that QColor does not know gives an invalid colour, which the parser treats
        // like a FONT tag without a colour.
        if (!m.captured(3).isEmpty())
            tag.color = QColor(m.captured(3));
    }
    return tag;
}

// The character an entity of the markup at `pos` stands for ("&lt;", "&gt;", "&amp;"), with its
// length; nothing when the "&" there starts none.
std::optional<std::pair<QChar, qsizetype>> entityAt(const QString &text, qsizetype pos) {
    static const struct {
        const char16_t *name;
        char16_t character;
    } entities[] = {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}};
    // Only these three entities are known; "&quot;" and the like stay as typed.
    const QStringView rest = QStringView(text).mid(pos);
    for (const auto &e : entities) {
        const QStringView name(e.name);
        if (rest.startsWith(name))
            return std::pair{QChar(e.character), name.size()};
    }
    return std::nullopt;
}

}  // namespace

QList<TextRun> parseMarkup(const QString &markup) {
    QList<TextRun> runs;
    int bold = 0;
    int underline = 0;
    QList<QColor> colors;
    QString pending;

    // This turns the pending text into a run in the current style. It appends to the previous run
    // when bold, underline and colour all match, so "<b>a</b><b>b</b>" gives one run "ab".
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        TextRun run;
        run.text = pending;
        run.bold = bold > 0;
        run.underline = underline > 0;
        run.color = colors.isEmpty() ? QColor() : colors.last();
        if (!runs.isEmpty() && runs.last().bold == run.bold && runs.last().underline == run.underline &&
            runs.last().color == run.color)
            runs.last().text += run.text;
        else
            runs.append(run);
        pending.clear();
    };

    for (qsizetype i = 0; i < markup.size();) {
        const QChar c = markup.at(i);
        if (c == QLatin1Char('\r')) {
            // "\r\n" is one break.
            pending += QLatin1Char('\n');
            i += (i + 1 < markup.size() && markup.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            continue;
        }
        if (c == QLatin1Char('<')) {
            const Tag tag = tagAt(markup, i);
            if (tag.kind != Tag::None) {
                // A break adds its newline without flushing, so the newline belongs to the run in
                // the current style.
                if (tag.kind == Tag::Break) {
                    pending += QLatin1Char('\n');
                } else {
                    flush();
                    switch (tag.kind) {
                    // The counters allow nesting and never drop below 0: in "<b><b>x</b>y</b>" the
                    // y is still bold, and a stray "</b>" is ignored.
                    case Tag::Bold: bold = qMax(0, bold + (tag.closing ? -1 : 1)); break;
                    case Tag::Underline: underline = qMax(0, underline + (tag.closing ? -1 : 1)); break;
                    case Tag::Font:
                        if (tag.closing) {
                            // An unmatched closing FONT tag is ignored.
                            if (!colors.isEmpty())
                                colors.removeLast();
                        } else {
                            // A FONT without a colour keeps the colour in force.
                            colors.append(tag.color.isValid() ? tag.color
                                                              : (colors.isEmpty() ? QColor() : colors.last()));
                        }
                        break;
                    default: break;
                    }
                }
                i += tag.length;
                continue;
            }
        }
        if (c == QLatin1Char('&')) {
            if (const auto entity = entityAt(markup, i)) {
                pending += entity->first;
                i += entity->second;
                continue;
            }
        }
        // A "<" or "&" that starts no tag or entity is kept literally.
        pending += c;
        ++i;
    }
    flush();
    return runs;
}

QList<TextRun> textRuns(const QString &text, bool markup) {
    if (markup)
        return parseMarkup(text);
    // Empty plain text gives no runs, just as empty markup does.
    if (text.isEmpty())
        return {};
    QString plain = text;
    // Plain text becomes one default-style run, with "\r\n" and a lone "\r" both turned into "\n",
    // the same breaks parseMarkup makes.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    TextRun run;
    run.text = plain;
    return {run};
}

// This is the inverse of entityAt for the three entities, so parsing escaped text that contains no
// "\r" returns that text as one run.
QString escapeMarkup(const QString &plain) {
    QString out;
    out.reserve(plain.size());
    for (const QChar c : plain) {
        if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else
            out += c;
    }
    return out;
}

QString markupToPlainText(const QString &markup) {
    QString text;
    for (const TextRun &run : parseMarkup(markup))
        text += run.text;
    return text;
}

QString markupToHtml(const QString &markup) {
    QString html;
    for (const TextRun &run : parseMarkup(markup)) {
        QString part = run.text.toHtmlEscaped();
        part.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // Underline goes innermost, then bold, then the colour span: a bold red run becomes a span
        // with color:#ff0000 wrapping <b>…</b>.
        if (run.underline)
            part = QStringLiteral("<u>") + part + QStringLiteral("</u>");
        if (run.bold)
            part = QStringLiteral("<b>") + part + QStringLiteral("</b>");
        if (run.color.isValid())
            part = QStringLiteral("<span style=\"color:%1\">").arg(run.color.name()) + part + QStringLiteral("</span>");
        html += part;
    }
    return html;
}

QString redMarking(const QString &text) {
    return QStringLiteral("<FONT COLOR=\"#FF0000\"><b>") + escapeMarkup(text) + QStringLiteral("</b></FONT>");
}

}  // namespace kln2::report
