/** Stands in for a page that is not built yet. */
export function PagePlaceholder({ title }: { title: string }) {
  return (
    <div className="page">
      <header className="page-header">
        <h1 className="page-header__title">{title}</h1>
      </header>
      <p className="page-placeholder">This page is on its way.</p>
    </div>
  );
}
