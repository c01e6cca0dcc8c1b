#include "scenes/mandelbrot.h"

#include <optional>
#include <vector>

#include "platform/pc.h"
#include "scenes/scenes.h"
#include "toolkit/palette.h"
#include "vga/dac_access.h"
#include "vga/surface.h"

namespace scenes {

using platform::Cost;
using platform::Price;
using platform::PriceOf;
using arith::Real48;

namespace {

// What the scan's arithmetic and bookkeeping cost, gathered per piece of
// work so that a point's charge is one step of the clock.
struct ScanCosts {
  Price point_start;   // z and n set, cr advanced and compared
  Price iteration;     // one update of z and its escape test
  Price count_step;    // n := n + 1 and its test, skipped by the escaping iteration
  Price position;      // column, row, colour and the rotation test of a plot
  Price row_start;     // cr := ViewXMin
  Price row_end;       // ci advanced and compared

  ScanCosts() {
    const Price move = PriceOf(Cost::IntOp, 2);  // a six-byte assignment
    const Price add = PriceOf(Cost::RealAdd);
    const Price compare = PriceOf(Cost::RealCmp);
    const Price step = PriceOf(Cost::IntOp);
    point_start = 3 * move + add + compare + step;
    iteration = PriceOf(Cost::RealMul, 6) + PriceOf(Cost::RealAdd, 4) + compare + 2 * move + PriceOf(Cost::IntOp, 2);
    count_step = PriceOf(Cost::IntOp, 2);
    position = 2 * (PriceOf(Cost::RealDiv, 2) + add + PriceOf(Cost::RealTrunc) + PriceOf(Cost::IntOp, 2)) +
               PriceOf(Cost::IntOp, 12);
    row_start = move;
    row_end = add + compare + step;
  }
};

// |trunc((value - origin) / (span / divisions))|, low 16 bits, in that order.
std::int16_t PositionOf(Real48 value, Real48 origin, Real48 span, Real48 divisions) {
  const Real48 unit = arith::Divide(span, divisions);
  const Real48 difference = arith::Subtract(value, origin);
  const auto truncated = static_cast<std::int16_t>(arith::Truncate(arith::Divide(difference, unit)));
  return static_cast<std::int16_t>(truncated < 0 ? -truncated : truncated);
}

struct View {
  Real48 x_min = Real48::FromDouble(-1.254024);
  Real48 x_max = Real48::FromDouble(-1.252861);
  Real48 y_min = Real48::FromDouble(0.046252);
  Real48 y_max = Real48::FromDouble(0.047125);
  Real48 columns = Real48::FromInt(319);
  Real48 rows = Real48::FromInt(199);
  Real48 step_x = arith::Divide(arith::Subtract(x_max, x_min), columns);
  Real48 step_y = arith::Divide(arith::Subtract(y_max, y_min), rows);
  Real48 span_x = arith::Subtract(x_max, x_min);
  // Negative: its operands are in the opposite order from step_y's.
  Real48 span_y = arith::Subtract(y_min, y_max);
};

// The real parts of a row's points, the same for every row: advanced before
// use, a row ends at the first value past x_max.
std::vector<Real48> RowPoints(const View& view) {
  std::vector<Real48> values;
  for (Real48 cr = arith::Add(view.x_min, view.step_x); arith::Compare(cr, view.x_max) <= 0;
       cr = arith::Add(cr, view.step_x)) {
    values.push_back(cr);
  }
  return values;
}

// The imaginary parts of the rows: from y_min, the scan ends at the first
// value not below y_max.
std::vector<Real48> RowStarts(const View& view) {
  std::vector<Real48> values;
  for (Real48 ci = view.y_min; arith::Compare(ci, view.y_max) < 0; ci = arith::Add(ci, view.step_y)) {
    values.push_back(ci);
  }
  return values;
}

// The scan in its order: points are plotted, and the palette rotated, at the
// emulated instants their arithmetic reaches; only the escape iterations come
// from the host threads.
void Scan(const View& view) {
  const ScanCosts costs;
  const std::vector<Real48> cr_values = RowPoints(view);
  const std::vector<Real48> ci_values = RowStarts(view);
  std::vector<std::int16_t> columns;
  for (const Real48 cr : cr_values) columns.push_back(PositionOf(cr, view.x_min, view.span_x, view.columns));

  // The view never changes, so the escapes are computed once per process
  // and kept for later passes and for runs played again from power-on. The
  // rows are kept as the scan reaches them: a scan cut short keeps its rows
  // too, and the next one computes only the rest.
  static std::vector<std::uint8_t> kept;
  const std::size_t width = cr_values.size();
  kept.reserve(width * ci_values.size());
  const std::size_t known = kept.size() / width;
  std::optional<EscapeRows> escapes;
  if (known < ci_values.size()) escapes.emplace(cr_values, std::span(ci_values).subspan(known));
  for (std::size_t r = 0; r < ci_values.size(); ++r) {
    const std::int16_t row = PositionOf(ci_values[r], view.y_min, view.span_y, view.rows);
    if (r >= kept.size() / width) {
      const std::span<const std::uint8_t> computed = escapes->Row(r - known);
      kept.insert(kept.end(), computed.begin(), computed.end());
    }
    const std::span<const std::uint8_t> iterations(&kept[r * width], width);
    platform::Charge(costs.row_start);
    for (std::size_t k = 0; k < cr_values.size(); ++k) {
      const std::uint8_t j = iterations[k];
      if (j == 0) {
        platform::Charge(costs.point_start + kMaxIterations * (costs.iteration + costs.count_step));
        continue;
      }
      platform::Charge(costs.point_start + j * costs.iteration + (j - 1) * costs.count_step + costs.position);
      vga::PlotPixel(columns[k], row, EscapeColour(static_cast<std::int16_t>(j - 101)), vga::BackBuffer);
      if (TriggersRotation(columns[k], row)) {
        vga::WaitVerticalRetrace();
        toolkit::RotatePalette();
      }
    }
    // The point past x_max is begun and advanced, then ends the row.
    platform::Charge(costs.point_start + costs.row_end);
  }
}

}  // namespace

std::uint8_t EscapeColour(std::int16_t n) { return static_cast<std::uint8_t>(64 + n % 50); }

bool TriggersRotation(std::int16_t column, std::int16_t row) {
  const auto offset = static_cast<std::int16_t>(static_cast<std::uint16_t>(platform::kScreenWidth * row + column));
  return offset % 160 == 0;
}

void MandelbrotScan() {
  platform::Charge(PriceOf(Cost::RealAdd, 4) + PriceOf(Cost::RealDiv, 2));
  const View view;
  vga::CreateBackBuffer();
  vga::FillSurface(vga::BackBuffer, 0);
  Scan(view);
  vga::CopySurface(vga::BackBuffer, vga::DisplaySurface);
  vga::ReleaseBackBuffer();
}

void MandelbrotRotation() {
  // 0 to 1,000 inclusive: 1,001 rotations of two retrace periods each.
  for (std::int32_t step = 0; step <= 1000; ++step) {
    vga::WaitVerticalRetrace();
    toolkit::RotatePalette();
  }
}

void MandelbrotScene() {
  MandelbrotScan();
  MandelbrotRotation();
}

}  // namespace scenes
