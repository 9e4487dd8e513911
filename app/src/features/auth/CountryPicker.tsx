import { Check, Search } from "lucide-react";
import { Fragment, useMemo, useRef, useState } from "react";
import { cn, Dialog } from "@/ui";
import { listCountries } from "./countries";
import { Flag } from "./Flag";

export interface CountryPickerProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  value: string;
  onSelect: (code: string) => void;
}

export function CountryPicker({ open, onOpenChange, value, onSelect }: CountryPickerProps) {
  const [search, setSearch] = useState("");
  const searchField = useRef<HTMLInputElement>(null);
  const { countries, dividerBefore } = useMemo(() => listCountries(search), [search]);

  const choose = (code: string) => {
    onSelect(code);
    onOpenChange(false);
    setSearch("");
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Выберите страну" initialFocus={searchField}>
      <div className="px-6 pb-3">
        <div className="flex h-11 items-center gap-2 rounded-control bg-surface-2 px-3 focus-within:ring-2 focus-within:ring-[var(--ring)]">
          <Search size={16} aria-hidden="true" className="text-muted" />
          <input
            ref={searchField}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Страна или код"
            aria-label="Поиск страны"
            className="h-full min-w-0 flex-1 bg-transparent text-[15px] text-fg outline-none placeholder:text-subtle"
          />
        </div>
      </div>
      <div role="listbox" aria-label="Страны" className="min-h-0 flex-1 overflow-y-auto px-3 pb-4">
        {countries.length === 0 ? (
          <p className="px-3 py-8 text-center text-sm text-muted">Ничего не найдено</p>
        ) : (
          countries.map((country, index) => {
            const selected = country.code === value;
            return (
              <Fragment key={country.code}>
                {index === dividerBefore ? <div role="separator" className="mx-3 my-1.5 h-px bg-line" /> : null}
                <button
                  type="button"
                  role="option"
                  aria-selected={selected}
                  onClick={() => choose(country.code)}
                  className={cn(
                    "flex w-full items-center gap-3 rounded-control px-3 py-2.5 text-left text-[15px] transition-colors",
                    selected ? "bg-accent-soft text-fg" : "text-fg hover:bg-surface-2",
                  )}
                >
                  <Flag country={country} />
                  <span className="min-w-0 flex-1 truncate">{country.name}</span>
                  <span className="text-sm text-muted tabular-nums">{country.dialCode}</span>
                  {selected ? <Check size={16} aria-hidden="true" className="text-accent" /> : null}
                </button>
              </Fragment>
            );
          })
        )}
      </div>
    </Dialog>
  );
}
