-- Oracle behaviour that PostgreSQL + orafce lacks, for the SQL the service shares between both
-- databases. Everything here lives in schema standin, first on the search path (set by
-- scripts/erp-standin, which also drops orafce's own NVL overloads in favour of the one below).
--
-- Not covered, because PostgreSQL parses them itself before any function lookup:
--   * a bare SYSDATE (write the dialect's "now"; SYSDATE() works on the stand-in);
--   * GREATEST / LEAST with a NULL argument (PostgreSQL ignores the NULL, Oracle yields NULL):
--     shared SQL writes a CASE instead;
--   * a comparison with '' (Oracle: never true). Stored texts never are '' (trigger below).

-- An empty text is NULL, as in Oracle: attached by scripts/erp-standin's event trigger to every
-- table that has text columns, on insert and update.
CREATE FUNCTION standin.empty_text_to_null() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  empties jsonb;
BEGIN
  SELECT jsonb_object_agg(key, NULL) INTO empties
    FROM jsonb_each(to_jsonb(NEW))
   WHERE value = '""'::jsonb;
  IF empties IS NOT NULL THEN
    NEW := jsonb_populate_record(NEW, empties);
  END IF;
  RETURN NEW;
END
$$;

-- Concatenation as in Oracle: a NULL piece counts as an empty text ('R$' || NULL is 'R$'), and
-- an empty result is NULL. PostgreSQL's || yields NULL as soon as one piece is NULL (orafce mends
-- this for varchar2 only). The operators below shadow pg_catalog's, which comes last on the
-- search path; pg_catalog.textcat is named explicitly so that they do not call themselves.
CREATE FUNCTION standin.concat_text(a text, b text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT nullif(pg_catalog.textcat(coalesce(a, ''), coalesce(b, '')), '')
$$;
CREATE FUNCTION standin.concat_any_text(a anynonarray, b text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT standin.concat_text(a::text, b)
$$;
CREATE FUNCTION standin.concat_text_any(a text, b anynonarray) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT standin.concat_text(a, b::text)
$$;
CREATE OPERATOR standin.|| (LEFTARG = text, RIGHTARG = text, FUNCTION = standin.concat_text);
CREATE OPERATOR standin.|| (LEFTARG = anynonarray, RIGHTARG = text, FUNCTION = standin.concat_any_text);
CREATE OPERATOR standin.|| (LEFTARG = text, RIGHTARG = anynonarray, FUNCTION = standin.concat_text_any);

-- NVL with the argument typing of COALESCE: NVL(varchar2_column, 'x'), NVL(number, 0),
-- NVL(date, SYSDATE()). orafce's overloads make the first one ambiguous. As on Oracle the
-- second argument is evaluated even when unused.
CREATE FUNCTION standin.nvl(anycompatible, anycompatible) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS 'SELECT coalesce($1, $2)';

-- TO_DATE with Oracle's RR and RRRR year masks (orafce hands them to PostgreSQL, which does not
-- know them and silently yields year 1). A year of one or two digits falls in 1950..2049.
CREATE FUNCTION standin.to_date(value text, mask text) RETURNS oracle.date
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
  pg_mask text := regexp_replace(mask, 'R{2,4}', 'YYYY', 'gi');
  t timestamp;
  y int;
BEGIN
  IF btrim(value) = '' THEN
    RETURN NULL;
  END IF;
  t := pg_catalog.to_timestamp(value, pg_mask)::timestamp;
  IF pg_mask IS DISTINCT FROM mask THEN
    y := extract(year FROM t);
    IF y < 100 THEN
      t := t + make_interval(years => CASE WHEN y < 50 THEN 2000 ELSE 1900 END);
    END IF;
  END IF;
  RETURN t::oracle.date;
END
$$;

-- TO_DATE of a date: Oracle writes the date with the session's date mask and reads it back with
-- the given one, which drops the time of day under the Brazilian mask.
CREATE FUNCTION standin.to_date(value timestamp, mask text) RETURNS oracle.date
LANGUAGE sql STABLE STRICT AS $$
  SELECT standin.to_date(oracle.to_char(value), mask)
$$;

-- SYSDATE() in the session's time zone, the same clock as the dialect's LOCALTIMESTAMP(0)
-- (orafce's own reads orafce.timezone, GMT unless set).
CREATE FUNCTION standin.sysdate() RETURNS oracle.date
LANGUAGE sql STABLE AS 'SELECT CAST(LOCALTIMESTAMP(0) AS oracle.date)';

-- TO_CHAR of a date with Oracle's RR / RRRR year masks.
CREATE FUNCTION standin.to_char(value timestamp, mask text) RETURNS text
LANGUAGE sql STABLE STRICT AS $$
  SELECT pg_catalog.to_char(value, regexp_replace(regexp_replace(mask, 'RRRR', 'YYYY', 'gi'), 'RR', 'YY', 'gi'))
$$;

-- TO_CHAR of a number with the group (G) and decimal (D) marks of Brazilian Oracle sessions
-- ('.' and ','); PostgreSQL takes them from lc_numeric, which is C here.
CREATE FUNCTION standin.brazilian_marks(formatted text, mask text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT CASE WHEN mask ~* '[GD]' THEN translate(formatted, ',.', '.,') ELSE formatted END
$$;
CREATE FUNCTION standin.to_char(value numeric, mask text) RETURNS text
LANGUAGE sql STABLE STRICT AS 'SELECT standin.brazilian_marks(pg_catalog.to_char(value, mask), mask)';
CREATE FUNCTION standin.to_char(value double precision, mask text) RETURNS text
LANGUAGE sql STABLE STRICT AS 'SELECT standin.brazilian_marks(pg_catalog.to_char(value, mask), mask)';
CREATE FUNCTION standin.to_char(value bigint, mask text) RETURNS text
LANGUAGE sql STABLE STRICT AS 'SELECT standin.brazilian_marks(pg_catalog.to_char(value, mask), mask)';
CREATE FUNCTION standin.to_char(value integer, mask text) RETURNS text
LANGUAGE sql STABLE STRICT AS 'SELECT standin.brazilian_marks(pg_catalog.to_char(value, mask), mask)';

-- TO_CHAR of a number without a mask, as Brazilian Oracle sessions write it: the shortest digits,
-- a decimal comma and no zero before it ("1,5", ",5", "-,25", "3").
CREATE FUNCTION standin.to_char(value numeric) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT regexp_replace(replace(CAST(trim_scale(value) AS text), '.', ','), '^(-?)0,', '\1,')
$$;
