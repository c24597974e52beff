/*
 * Lists, for one chosen person, the nearest others by the source model's pair values. The person
 * comes from a search field with a completer over all labels, from activating a row of the list,
 * or from SetPerson. Each of these, and changes to the measure, the top-k spin box or the
 * all-pairs-done flag, runs Refresh. Refresh ranks neighbours with RankNeighbours and fills the
 * TNeighbourModel. Data changes in the source refresh at once while the panel is visible, and
 * otherwise mark it stale for the next show. A reset of the source reloads the labels and forgets
 * the person.
 */
#include "resultswindow/TNeighbourPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

#include "analysis/TNeighbourRanking.h"
#include "calc/TCalculator.h"
#include "resultswindow/TCalcDataModel.h"
#include "resultswindow/TNeighbourModel.h"

namespace {

// Lowered to n - 1 when there are fewer other persons.
constexpr int DefaultTop = 10;

QString MeasureName(TMeasure measure)
{
    return measure == TMeasure::Tendency ? QStringLiteral("傾向近似性") : QStringLiteral("値近似性");
}

}  // namespace

TNeighbourPanel::TNeighbourPanel(const TCalcDataModel* source, QWidget* parent)
    : QWidget(parent), FSource(source), FModel(new TNeighbourModel(this))
{
    setObjectName(QStringLiteral("NeighbourPanel"));
    FModel->SetValueTitle(MeasureName(FMeasure));

    LabelNeighbourPerson = new QLabel(this);
    LabelNeighbourPerson->setObjectName(QStringLiteral("LabelNeighbourPerson"));
    LabelNeighbourPerson->setWordWrap(true);

    EditNeighbourSearch = new QLineEdit(this);
    EditNeighbourSearch->setObjectName(QStringLiteral("EditNeighbourSearch"));
    EditNeighbourSearch->setPlaceholderText(QStringLiteral("名前で検索"));
    EditNeighbourSearch->setClearButtonEnabled(true);
    FLabels = new QStringListModel(this);
    FCompleter = new QCompleter(FLabels, this);
    FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    // Case-insensitive matching anywhere in a label, the same as the fallback in Search.
    FCompleter->setFilterMode(Qt::MatchContains);
    EditNeighbourSearch->setCompleter(FCompleter);
    connect(EditNeighbourSearch, &QLineEdit::returnPressed, this, &TNeighbourPanel::Search);
    // Picking a suggestion searches straight away.
    connect(FCompleter, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& text) {
        EditNeighbourSearch->setText(text);
        Search();
    });

    SpinBoxNeighbourTop = new QSpinBox(this);
    SpinBoxNeighbourTop->setObjectName(QStringLiteral("SpinBoxNeighbourTop"));
    // A placeholder range until ReloadLabels sets the real one.
    SpinBoxNeighbourTop->setRange(1, 1);
    SpinBoxNeighbourTop->setValue(1);
    // Every change of k reruns the ranking.
    connect(SpinBoxNeighbourTop, &QSpinBox::valueChanged, this, &TNeighbourPanel::Refresh);

    TableNeighbours = new QTableView(this);
    TableNeighbours->setObjectName(QStringLiteral("TableNeighbours"));
    TableNeighbours->setModel(FModel);
    TableNeighbours->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableNeighbours->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableNeighbours->setSelectionMode(QAbstractItemView::SingleSelection);
    TableNeighbours->setTabKeyNavigation(false);
    TableNeighbours->setWordWrap(false);
    TableNeighbours->verticalHeader()->hide();
    TableNeighbours->verticalHeader()->setDefaultSectionSize(TableNeighbours->fontMetrics().height() + 6);
    TableNeighbours->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TableNeighbours->horizontalHeader()->setStretchLastSection(true);
    // A double click or Enter on a row lists that person's neighbours.
    connect(TableNeighbours, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // Person is in file order, so the list moves to that person and PersonFound reports it.
        const int person = FModel->GetRows()[static_cast<std::size_t>(index.row())].Person;
        SetPerson(person);
        emit PersonFound(person);
    });
    auto* copy = new QAction(QStringLiteral("コピー"), TableNeighbours);
    copy->setObjectName(QStringLiteral("ActionCopyNeighbours"));
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies the list only while the table has focus.
    copy->setShortcutContext(Qt::WidgetShortcut);
    TableNeighbours->addAction(copy);
    connect(copy, &QAction::triggered, this, &TNeighbourPanel::CopyToClipboard);

    BtnCopyNeighbours = new QPushButton(QStringLiteral("一覧をコピー(&Y)"), this);
    BtnCopyNeighbours->setObjectName(QStringLiteral("BtnCopyNeighbours"));
    connect(BtnCopyNeighbours, &QPushButton::clicked, this, &TNeighbourPanel::CopyToClipboard);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    auto* searchLabel = new QLabel(QStringLiteral("検索(&S)"), this);
    searchLabel->setBuddy(EditNeighbourSearch);
    auto* topLabel = new QLabel(QStringLiteral("上位 k(&K)"), this);
    topLabel->setBuddy(SpinBoxNeighbourTop);
    form->addRow(searchLabel, EditNeighbourSearch);
    form->addRow(topLabel, SpinBoxNeighbourTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(form);
    layout->addWidget(LabelNeighbourPerson);
    layout->addWidget(TableNeighbours, 1);
    layout->addWidget(BtnCopyNeighbours);

    // ReloadLabels also sizes the spin box and sets no person, so the panel starts with its
    // prompt.
    ReloadLabels();
    // The list follows the matrix: new values, decimals or order, a new calculator.
    connect(FSource, &QAbstractItemModel::dataChanged, this, [this] {
        // A hidden panel only notes the change, and showEvent catches up.
        if (isVisible())
            Refresh();
        else
            FStale = true;
    });
    // New persons mean the old index and labels no longer apply.
    connect(FSource, &QAbstractItemModel::modelReset, this, &TNeighbourPanel::ReloadLabels);
}

void TNeighbourPanel::showEvent(QShowEvent* event)
{
    if (FStale)
        Refresh();
    QWidget::showEvent(event);
}

void TNeighbourPanel::SetMeasure(TMeasure measure)
{
    FMeasure = measure;
    FModel->SetValueTitle(MeasureName(measure));
    Refresh();
}

void TNeighbourPanel::ReloadLabels()
{
    const TCalculator* calculator = FSource->GetCalculator();
    const int n = calculator ? calculator->GetPersonCount() : 0;
    QStringList labels;
    labels.reserve(n);
    for (int p = 0; p < n; ++p)
        labels.push_back(FSource->GetPersonLabel(p));
    FLabels->setStringList(labels);
    // Blocked, so the range and value changes do not each run Refresh with the old person; Refresh
    // runs once at the end. For 5 persons, the range is 1..4 and the value is 4. For 0 or 1
    // person, both are 1.
    const QSignalBlocker blocker(SpinBoxNeighbourTop);
    SpinBoxNeighbourTop->setRange(1, std::max(n - 1, 1));
    SpinBoxNeighbourTop->setValue(std::min(DefaultTop, SpinBoxNeighbourTop->maximum()));
    FPerson = -1;
    Refresh();
}

void TNeighbourPanel::SetPerson(int person)
{
    FPerson = person;
    Refresh();
}

void TNeighbourPanel::SetAllPairsDone(bool done)
{
    FAllPairsDone = done;
    Refresh();
}

void TNeighbourPanel::Refresh()
{
    FStale = false;
    const TCalculator* calculator = FSource->GetCalculator();
    const int n = calculator ? calculator->GetPersonCount() : 0;
    // No person, or one beyond the current count, gives the prompt and an empty list.
    if (FPerson < 0 || FPerson >= n) {
        LabelNeighbourPerson->setText(QStringLiteral("人を選んでください。"));
        FModel->SetRows({});
        return;
    }
    const auto top = static_cast<std::size_t>(SpinBoxNeighbourTop->value());
    // The top k highest are always ranked. The top k lowest are ranked only for tendency
    // similarity, where the most negative are of interest.
    const TNeighbourRanking ranking = RankNeighbours(
        n, FPerson, [this](std::int32_t a, std::int32_t b) { return FSource->GetPairValue(a, b); }, top,
        FMeasure == TMeasure::Tendency ? top : 0);
    std::vector<TNeighbourModel::TRow> rows;
    rows.reserve(ranking.Highest.size() + ranking.Lowest.size());
    auto add = [&](const TNeighbour& neighbour, int rank) {
        rows.push_back({rank, neighbour.Person, FSource->GetPersonLabel(neighbour.Person),
                        FSource->FormatPairValue(FPerson, neighbour.Person, neighbour.Value)});
    };
    for (std::size_t k = 0; k < ranking.Highest.size(); ++k)
        add(ranking.Highest[k], static_cast<int>(k) + 1);
    // The bottom of the ranking keeps its place among all ranked.
    const int ranked = n - 1 - ranking.Missing;
    const int lowestFirst = ranked - static_cast<int>(ranking.Lowest.size()) + 1;
    for (std::size_t k = 0; k < ranking.Lowest.size(); ++k)
        add(ranking.Lowest[k], lowestFirst + static_cast<int>(k));
    FModel->SetRows(std::move(rows));

    QString caption = QStringLiteral("「%1」に近い人").arg(FSource->GetPersonLabel(FPerson));
    // After all pairs are done, missing persons have no value at all. Before that, they may just
    // not be computed yet.
    if (ranking.Missing > 0 && FAllPairsDone)
        caption += QStringLiteral("（値のない %1 人を除く）").arg(ranking.Missing);
    else if (ranking.Missing > 0)
        caption += QStringLiteral("（未計算の %1 人を除く）").arg(ranking.Missing);
    LabelNeighbourPerson->setText(caption);
}

QString TNeighbourPanel::CopyText() const
{
    // Pasted elsewhere, the list still says whose it is.
    return FModel->ToTabSeparatedText(FPerson >= 0 ? FSource->GetPersonLabel(FPerson) : QString());
}

void TNeighbourPanel::CopyToClipboard()
{
    QApplication::clipboard()->setText(CopyText());
}

void TNeighbourPanel::Search()
{
    const QString text = EditNeighbourSearch->text().trimmed();
    if (text.isEmpty())
        return;
    const QStringList& labels = FLabels->stringList();
    // The same label first, then the first label that holds the text.
    int found = static_cast<int>(labels.indexOf(text));
    if (found < 0) {
        for (int p = 0; p < labels.size(); ++p) {
            if (labels[p].contains(text, Qt::CaseInsensitive)) {
                found = p;
                break;
            }
        }
    }
    if (found < 0) {
        // The list of the person before goes, so that it is taken for nobody's.
        SetPerson(-1);
        LabelNeighbourPerson->setText(QStringLiteral("「%1」という人は見つかりません。").arg(text));
        return;
    }
    // The index in labels is the person in file order, because ReloadLabels filled the list from 0
    // to n - 1.
    SetPerson(found);
    emit PersonFound(found);
}
