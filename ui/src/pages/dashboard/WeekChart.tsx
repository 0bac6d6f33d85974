import { useId } from 'react';
import type { DayRecord } from '../../activity_stats';

const WIDTH = 560;
const HEIGHT = 150;
const TOP = 18;
const BOTTOM = 24;
const BAR = 14;
const GAP = 3;

function weekday(day: string): string {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, m - 1, d).toLocaleDateString('en-US', { weekday: 'short' });
}

/**
 * Reminders done per day over the last seven days, water and stand side by
 * side. The picture is one image to assistive technology, described by a
 * sentence per day.
 */
export function WeekChart({ days }: { days: readonly DayRecord[] }) {
  const titleId = useId();
  const descId = useId();
  const highest = Math.max(1, ...days.flatMap((day) => [day.water.done, day.stand.done]));
  const slot = WIDTH / Math.max(1, days.length);
  const plot = HEIGHT - TOP - BOTTOM;
  const height = (count: number) => (count / highest) * plot;
  const description = days
    .map(
      (day) => `${weekday(day.day)} ${day.day}: water ${day.water.done}, stand ${day.stand.done}`,
    )
    .join('; ');

  return (
    <figure className="week-chart">
      <svg
        viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
        role="img"
        aria-labelledby={`${titleId} ${descId}`}
        className="week-chart__svg"
        preserveAspectRatio="xMidYMid meet"
      >
        <title id={titleId}>Reminders done in the last 7 days</title>
        <desc id={descId}>{description}</desc>
        <line
          x1="0"
          x2={WIDTH}
          y1={HEIGHT - BOTTOM}
          y2={HEIGHT - BOTTOM}
          className="week-chart__axis"
        />
        {days.map((day, index) => {
          const centre = slot * index + slot / 2;
          const bars = [
            { kind: 'water', count: day.water.done, x: centre - BAR - GAP / 2 },
            { kind: 'stand', count: day.stand.done, x: centre + GAP / 2 },
          ];
          return (
            <g key={day.day}>
              {bars.map((bar) => (
                <g key={bar.kind}>
                  <rect
                    x={bar.x}
                    y={HEIGHT - BOTTOM - height(bar.count)}
                    width={BAR}
                    height={Math.max(height(bar.count), bar.count > 0 ? 2 : 0)}
                    rx="3"
                    className={`week-chart__bar week-chart__bar--${bar.kind}`}
                  />
                  {bar.count > 0 && (
                    <text
                      x={bar.x + BAR / 2}
                      y={HEIGHT - BOTTOM - height(bar.count) - 4}
                      textAnchor="middle"
                      className="week-chart__value"
                    >
                      {bar.count}
                    </text>
                  )}
                </g>
              ))}
              <text x={centre} y={HEIGHT - 6} textAnchor="middle" className="week-chart__day">
                {weekday(day.day)}
              </text>
            </g>
          );
        })}
      </svg>
      <figcaption className="week-chart__legend">
        <span className="week-chart__key week-chart__key--water">Water</span>
        <span className="week-chart__key week-chart__key--stand">Stand</span>
      </figcaption>
    </figure>
  );
}
