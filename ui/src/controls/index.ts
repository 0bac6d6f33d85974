import './controls.css';

export { Button } from './Button';
export type { ButtonProps, ButtonVariant, ControlSize } from './Button';
export { Card, CardHeader } from './Card';
export type { CardHeaderProps, CardPadding, CardProps, CardVariant } from './Card';
export { Toggle } from './Toggle';
export type { ToggleProps } from './Toggle';
export { Input, Select } from './Input';
export type { InputProps, SelectOption, SelectProps } from './Input';
export { OptionGrid } from './OptionGrid';
export type { GridOption, OptionGridProps } from './OptionGrid';
export { LoadingState, Section, StatusDot } from './Section';
export type { SectionProps, StatusDotProps } from './Section';
export { PageHeader, riseIn } from './PageHeader';
export type { PageHeaderProps } from './PageHeader';
export { Icon } from './icons';
export type { IconName } from './icons';
export { EXTERNAL_LINKS } from './external_links';
